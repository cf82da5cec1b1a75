#pragma once

#include "core/navigation/navigation_dependencies.h"

namespace mirrow::app {

// The navigation of the app's view tree: the app's root view and the kit's dialogs; the session, the account
// deletion and the sign-out of the tree a page sits in; the network repair of the locator's VPN controller;
// the remote configuration, the deployment's service hosts and the contact menus' links; the kit's notice of a
// link that opened nothing and the backup-address panel; analytics.
NavigationDependencies uiNavigationDependencies();

}  // namespace mirrow::app
