#pragma once

namespace mirrow::app {

// The connections the start makes before the root view: the splash road, the tunnel's callers and the page
// frame's hooks. The root view's stores are connected once it exists
// (connectRootStores).
void installAppWiring();

}  // namespace mirrow::app
