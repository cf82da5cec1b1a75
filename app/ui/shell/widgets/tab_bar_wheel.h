#pragma once

namespace mirrow::app {

// A wheel turned over a tab bar that sits inside a scrolling page scrolls the page: the pointer passing over
// a row of tabs on its way down must not switch the tab under it. A tab bar outside any scrolling page keeps
// its own wheel. Installed once for the whole application; later calls do nothing.
void installTabBarWheelScrolling();

}  // namespace mirrow::app
