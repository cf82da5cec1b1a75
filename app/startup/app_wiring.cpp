/*
 * Runs the tunnel's wiring, then the tours' with the UI's dependencies.
 */
#include "app_wiring.h"

#include "tour_wiring.h"
#include "vpn/vpn_wiring.h"

namespace mirrow::app {

void installAppWiring()
{
    installVpnWiring();
    installTourWiring(uiTourDependencies());
}

}  // namespace mirrow::app
