#pragma once

#include "core/router/app_routes.h"

namespace mirrow::app {

// Every page of the app by route name, from the factories the UI folders export.
AppPages appPages();

// What the pages share beyond the router: the records they pass between them as route extras, and the
// menus' loaders.
void installPageServices();

}  // namespace mirrow::app
