#pragma once

namespace mirrow::app {

// Points the home screen's hooks at the start-up parts it reaches: the silent host reacquisition, the
// API host retry timer, the region advertisements, and its plan status and check-in cards.
void installHomeWiring();

}  // namespace mirrow::app
