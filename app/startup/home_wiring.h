#pragma once

namespace mirrow::app {

// Points the home screen's hooks at the start-up parts it reaches: the silent host reacquisition, the
// API host retry timer and the region advertisements.
void installHomeWiring();

}  // namespace mirrow::app
