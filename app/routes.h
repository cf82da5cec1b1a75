#pragma once

#include "core/router/app_routes.h"

namespace mirrow::app {

struct RootDependencies;

// Every page of the app by route name, from the factories the UI folders export; the pages that need them
// get their parts of what the root view was given.
AppPages appPages(const RootDependencies &dependencies);

// Gives navigation what the top of the app knows: the session of the view tree and its secret values.
void installAppNavigationServices();

}  // namespace mirrow::app
