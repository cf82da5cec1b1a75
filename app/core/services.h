#pragma once

#include "platform/package_info.h"

namespace mirrow::app {

// The package information service of the locator: bundle id, version and build from the platform.
struct PackageInformation {
    platform::PackageInfoValues values;
};

}  // namespace mirrow::app
