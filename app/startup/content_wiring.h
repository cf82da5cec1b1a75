#pragma once

namespace mirrow::app {

// Points the region advertisements of the splash road (and so of the home screen, which forwards to it)
// and the home screen's ad views at the ad view and the region ads.
// The "backupDomain" dialog shows the backup address panel.
void installContentWiring();

}  // namespace mirrow::app
