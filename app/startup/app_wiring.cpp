#include "app_wiring.h"

#include "content_wiring.h"
#include "home_wiring.h"
#include "notification_wiring.h"
#include "shell_wiring.h"
#include "splash/splash_road.h"
#include "vpn/update/update_check.h"
#include "vpn/vpn_wiring.h"

namespace mirrow::app {

void installAppWiring()
{
    installSplashRoad();
    installVpnWiring();
    installHomeWiring();
    installShellWiring();
    installContentWiring();
    installUpdateHooks();
    installNotificationWiring(NotificationContext::Ui);
    installTourWiring();
}

}  // namespace mirrow::app
