#pragma once

namespace mirrow::app {

class Router;

// A page that closes frees its widgets, style data and pictures, but the C library's allocator keeps the
// pages they lay on, scattered among live allocations, so the resident memory of a program that opens and
// closes pages grows with use. Once navigation has rested for kReleaseDelayMs, the allocator is asked to
// return its free pages to the system; a burst of navigation asks once.
inline constexpr int kReleaseDelayMs = 2000;

// Asks for the release after every navigation of `router` (the root view's), for as long as it lives.
void releaseFreedMemoryAfterNavigation(Router *router);

}  // namespace mirrow::app
