#include "vpn_plugins.h"

#include "channels/vpn_channel_contract.h"
#include "plugin_registry.h"
#include "update/in_app_update.h"
#include "vpn_plugin.h"

namespace mirrow::host {
namespace {

// One of each per process, made at the first registration and never released: late replies and timers
// may still reach them while the process ends.
VPNPlugin *&sharedVpnPlugin()
{
    static VPNPlugin *plugin = nullptr;
    return plugin;
}

InAppUpdate *&sharedInAppUpdate()
{
    static InAppUpdate *plugin = nullptr;
    return plugin;
}

}  // namespace

void registerVpnPlugins(engine::PluginRegistry &registry, const QString &appDir)
{
    VPNPlugin *&vpn = sharedVpnPlugin();
    if (!vpn)
        vpn = VPNPlugin::forBundle(appDir).release();
    registerVpnChannel(registry.registrarFor(QString(channels::kVpnChannelName)), *vpn);
    InAppUpdate *&update = sharedInAppUpdate();
    if (!update)
        update = InAppUpdate::forBundle(appDir).release();
    registerInAppUpdate(registry.registrarFor(QString(InAppUpdate::kChannelName)), *update);
}

bool vpnPluginUsesHelper() { return sharedVpnPlugin() && !sharedVpnPlugin()->hasPacketTunnel(); }

void shutdownVpnHelper(std::function<void()> done)
{
    VPNPlugin *vpn = sharedVpnPlugin();
    if (!vpn) {
        if (done)
            done();
        return;
    }
    vpn->shutdownHelper(std::move(done));
}

}  // namespace mirrow::host
