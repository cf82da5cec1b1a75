#pragma once

namespace mirrow::app {

// Points the region advertisements of the splash road at the region ads.
// The "backupDomain" dialog shows the backup address panel.
void installContentWiring();

}  // namespace mirrow::app
