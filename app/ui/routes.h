#pragma once

#include "core/router/app_routes.h"

namespace mirrow::app {

// Every page of the app by route name, from the factories the UI folders export.
AppPages appPages();

// Gives navigation what the top of the app knows: the session of the view tree and its secret values.
void installAppNavigationServices();

}  // namespace mirrow::app
