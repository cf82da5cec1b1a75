/*
 * Keeps a process-wide, non-owning pointer to the content's screen, starting at noRootView(), so
 * an installed root must outlive its use.
 */
#include "content_hooks.h"

#include "core/navigation/root_view.h"

namespace mirrow::app {
namespace {

RootView *&shownOn()
{
    static RootView *root = &noRootView();
    return root;
}

}  // namespace

RootView &contentRootView() { return *shownOn(); }

void setContentRootView(RootView &root) { shownOn() = &root; }

void installContentHooks(RootView &root) { setContentRootView(root); }

}  // namespace mirrow::app
