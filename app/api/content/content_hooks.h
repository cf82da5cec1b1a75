#pragma once

namespace mirrow::app {

// Lets every configuration application load the content placements and forget failed ad units, and a new
// user kind rotate the placements. Called once when the root view starts.
void installContentHooks();

}  // namespace mirrow::app
