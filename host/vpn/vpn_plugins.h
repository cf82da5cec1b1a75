#pragma once

#include <QString>
#include <functional>

namespace mirrow::engine {
class PluginRegistry;
}

// The host's own two plug-ins, as the main window and the application delegate use them.
namespace mirrow::host {

// Registers the VPN channel ("com.quenlark.app/vpn", served by the process's one VPNPlugin) and the update
// channel ("com.quenlark.app/inAppUpdate"), each on the registrar obtained under its channel's name.
// `appDir` is the folder of the executable (bundle/Contents/MacOS): the tunnel back-end is fixed here for
// the whole run (packet-tunnel mode when Contents/PlugIns/PacketTunnel.appex exists, else helper mode), and
// the helper's settings, the core library's path and the expected helper build are read from the bundle.
// Call once, on the main thread,
// after the platform plug-ins.
void registerVpnPlugins(engine::PluginRegistry &registry, const QString &appDir);

// True when the VPN plug-in runs its tunnels through the privileged helper. Only meaningful after
// registerVpnPlugins.
bool vpnPluginUsesHelper();

// At quit in helper mode: forgets that the tunnel was on and asks the helper to exit. `done` runs exactly
// once, when the helper has answered or the request failed, possibly on another thread and possibly before
// this returns. The caller bounds its wait itself (15 s) without blocking the event loop. Without a
// registered VPN plug-in `done` runs at once.
void shutdownVpnHelper(std::function<void()> done);

}  // namespace mirrow::host
