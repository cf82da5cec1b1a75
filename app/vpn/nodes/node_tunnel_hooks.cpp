/*
 * Holds the process-wide set of tunnel hooks and gives its entries their first values. The first
 * call of nodeTunnelHooks() builds the set; later calls return the same object, so a replaced
 * entry takes effect for whoever asks next.
 */
#include "node_tunnel_hooks.h"

#include "core/service_locator.h"
#include "core/wiring/unconnected.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
NodeTunnelHooks NodeTunnelHooks::defaults()
{
    NodeTunnelHooks hooks;
    leaveUnconnected(hooks.pushNode, "pushNode");
    leaveUnconnected(hooks.turnOff, "turnOff");
    leaveUnconnected(hooks.turnOn, "turnOn");
    hooks.notifyTunnelListeners = [] {
        auto &locator = ServiceLocator::instance();
        if (locator.isReady<VpnController>())
            locator.get<VpnController>()->notifyListeners();
    };
    hooks.tunnelUp = [] {
        // Looked up at each call, so a controller registered after the hooks were built is still
        // found.
        auto &locator = ServiceLocator::instance();
        return locator.isReady<VpnController>() && locator.get<VpnController>()->tunneled();
    };
    leaveUnconnected(hooks.rebuildTrayMenu, "rebuildTrayMenu");
    return hooks;
}

NodeTunnelHooks &nodeTunnelHooks()
{
    static NodeTunnelHooks hooks = NodeTunnelHooks::defaults();
    return hooks;
}

}  // namespace mirrow::app
