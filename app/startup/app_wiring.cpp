#include "app_wiring.h"

#include "config/config_refresh.h"
#include "config_wiring.h"
#include "tour_wiring.h"
#include "vpn/vpn_wiring.h"

namespace mirrow::app {

void installAppWiring()
{
    // What every applied configuration starts, the app's screen among them.
    useConfigDependents(uiConfigDependents());
    installVpnWiring();
    installTourWiring(uiTourDependencies());
}

}  // namespace mirrow::app
