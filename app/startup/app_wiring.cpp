#include "app_wiring.h"

#include "content_wiring.h"
#include "core/config/config_dependents.h"
#include "notification_wiring.h"
#include "shell_wiring.h"
#include "splash/splash_road.h"
#include "splash_wiring.h"
#include "ui/navigator_root_view.h"
#include "vpn/vpn_wiring.h"

namespace mirrow::app {

void installAppWiring()
{
    // The screen the configuration's refreshes bring up to date.
    configDependents().rootView = &appRootView();
    installSplashRoad(uiSplashDependencies());
    installVpnWiring();
    installShellWiring();
    installContentWiring();
    installNotificationWiring(NotificationContext::Ui);
    installTourWiring();
}

}  // namespace mirrow::app
