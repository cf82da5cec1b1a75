#pragma once

namespace mirrow::app {

class RootView;

// The content's pictures are fetched ahead while `root` is up. Called once when the root view starts.
void installContentHooks(RootView &root);

// The screen the content shows on, which its pictures are fetched ahead for; none is up until
// installContentHooks (or a test) sets it.
RootView &contentRootView();
void setContentRootView(RootView &root);

}  // namespace mirrow::app
