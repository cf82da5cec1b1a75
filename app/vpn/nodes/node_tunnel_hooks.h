#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "node.h"

namespace mirrow::app {

// What the node store and the node and region tests ask of the tunnel, answered by the VPN controller's
// connect operations. Each entry has a default that completes at once, so the node lists and tests work
// before the connect path is installed; the connect path replaces the entries when it starts.
struct NodeTunnelHooks {
    // Sends the selected node to the host; with an explicit node, that node first (the test's retry).
    std::function<QCoro::Task<>(std::optional<Node> explicitNode)> pushNode;
    // Switches the tunnel off; `notify` false keeps the controller's listeners quiet.
    std::function<QCoro::Task<>(bool notify)> turnOff;
    // Switches the tunnel on with the selected node.
    std::function<QCoro::Task<>()> turnOn;
    // Tells the controller's listeners (the home screen) that the tunnel state changed.
    std::function<void()> notifyTunnelListeners;
    // Whether the tunnel is up. Default: the locator's VpnController, false without one.
    std::function<bool()> tunnelUp;
    // Rebuilds the tray menu after the node changed under a running tunnel. Default: nothing.
    std::function<void()> rebuildTrayMenu;

    static NodeTunnelHooks defaults();
};

NodeTunnelHooks &nodeTunnelHooks();

}  // namespace mirrow::app
