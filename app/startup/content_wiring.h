#pragma once

namespace mirrow::app {

// Points the region advertisements of the splash road (and so of the home screen, which forwards to it)
// and the home screen's ad views at the ad view and the region ads.
void installContentWiring();

}  // namespace mirrow::app
