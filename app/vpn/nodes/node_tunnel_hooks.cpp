#include "node_tunnel_hooks.h"

#include "core/service_locator.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

QCoro::Task<> completed() { co_return; }

}  // namespace

NodeTunnelHooks NodeTunnelHooks::defaults()
{
    NodeTunnelHooks hooks;
    hooks.pushNode = [](std::optional<Node>) { return completed(); };
    hooks.turnOff = [](bool) { return completed(); };
    hooks.turnOn = [] { return completed(); };
    hooks.notifyTunnelListeners = [] {
        auto &locator = ServiceLocator::instance();
        if (locator.isReady<VpnController>())
            locator.get<VpnController>()->notifyListeners();
    };
    hooks.tunnelUp = [] {
        auto &locator = ServiceLocator::instance();
        return locator.isReady<VpnController>() && locator.get<VpnController>()->tunneled();
    };
    hooks.rebuildTrayMenu = [] {};
    return hooks;
}

NodeTunnelHooks &nodeTunnelHooks()
{
    static NodeTunnelHooks hooks = NodeTunnelHooks::defaults();
    return hooks;
}

}  // namespace mirrow::app
