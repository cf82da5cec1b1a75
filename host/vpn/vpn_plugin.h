#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "channels/answered_mark.h"
#include "channels/channel_arguments.h"
#include "channels/vpn_channel_contract.h"
#include "helper/helper_client.h"
#include "helper/helper_clock.h"
#include "method_call.h"
#include "method_channel.h"
#include "platform/tunnel_provider_error.h"
#include "tunnel/vpn_manager.h"

namespace mirrow::engine {
class MethodChannel;
class MethodResultSink;
class PluginRegistrar;
}  // namespace mirrow::engine

namespace mirrow::host {

// The host's side of the VPN method channel. The tunnel back-end is fixed at creation for the object's
// whole life: packet-tunnel mode drives `VPNManager`; helper mode drives the privileged helper through
// `HelperClient`, which also holds the remembered call arguments, the helper's readiness and whether the
// tunnel was switched on. The core library is reached through `VPNManager` in both modes.
//
// Calls arrive and handlers run on the main thread; every time-out runs there too. Back-end replies arrive
// on other threads; each call that waits for one is answered through one shared mark (PendingAnswer), so
// it gets exactly one answer whichever path comes first. State that an answer changes (the tunnel being on)
// is changed on the main thread only.
class VPNPlugin : public QObject {
    Q_OBJECT
public:
    using Sink = std::shared_ptr<engine::MethodResultSink>;
    using Signal = std::function<void()>;

    struct Parts {
        channels::TunnelBackend backend = channels::TunnelBackend::Helper;
        std::shared_ptr<VPNManager> vpn;
        std::unique_ptr<HelperClient> helper;
        // What runs this plug-in's own time-outs; none means Qt's timers.
        std::shared_ptr<HelperClock> clock;
    };

    explicit VPNPlugin(Parts parts, QObject *parent = nullptr);
    ~VPNPlugin() override;

    // The plug-in of the bundle whose executable lies in `appDir`: the back-end by the rule the app shares
    // (packet-tunnel mode when the bundle holds the tunnel extension's entry), else helper mode with the
    // bundle's helper settings.
    static std::unique_ptr<VPNPlugin> forBundle(const QString &appDir);

    channels::TunnelBackend backend() const { return m_backend; }
    bool hasPacketTunnel() const { return m_backend == channels::TunnelBackend::PacketTunnel; }
    VPNManager &vpn() const { return *m_vpn; }
    HelperClient &helper() const { return *m_helper; }
    const RememberedArguments &remembered() const { return m_helper->remembered(); }

    // The channel this plug-in serves and reports "vpn_helper_unavailable" on.
    void setMethodChannel(std::unique_ptr<engine::MethodChannel> channel);
    const engine::MethodChannel *methodChannel() const { return m_methodChannel.get(); }

    void handleMethodCall(const engine::MethodCall &call, Sink result);

    // At quit in helper mode: forgets that the tunnel was on and asks the helper to exit. `signal` runs
    // exactly once, on whichever thread finishes first (the helper's reply, a failed message, no helper to
    // reach); the helper is never installed for this.
    void shutdownHelper(Signal signal);

    // The status code of a packet-tunnel start's outcome.
    static QString tunnelErrorCode(const std::optional<TunnelError> &error);
    // The method names in the order the dispatch tests them.
    static QStringList dispatchOrder();

private:
    using Handler = void (VPNPlugin::*)(const channels::ChannelArguments &, Sink);
    using Done = std::function<void()>;
    using TunnelAction = std::function<void(VPNManager::Completion)>;
    using HelperAction = std::function<void(const HelperClient::Proxy &, Done)>;
    struct Route {
        QLatin1StringView method;
        Handler handler;
    };
    static const Route kRoutes[];

    void dispatchVpnCall(const engine::MethodCall &call, Sink result);
    void remember(const QString &method, const channels::ChannelArguments &arguments);

    // One per method, in dispatch order.
    void handlePrint(const channels::ChannelArguments &arguments, Sink result);
    void handleAccess(const channels::ChannelArguments &arguments, Sink result);
    void handleInit(const channels::ChannelArguments &arguments, Sink result);
    void handleGetTunnelVersion(const channels::ChannelArguments &arguments, Sink result);
    void handleGetStatus(const channels::ChannelArguments &arguments, Sink result);
    void handleOn(const channels::ChannelArguments &arguments, Sink result);
    void handleOff(const channels::ChannelArguments &arguments, Sink result);
    void handleTunnelProperty(const channels::ChannelArguments &arguments, Sink result);
    void handleSetHive(const channels::ChannelArguments &arguments, Sink result);
    void handleSetToken(const channels::ChannelArguments &arguments, Sink result);
    void handleSetForceRouting(const channels::ChannelArguments &arguments, Sink result);
    void handleSetRules(const channels::ChannelArguments &arguments, Sink result);
    void handleSetCidrRules(const channels::ChannelArguments &arguments, Sink result);
    void handleGetStunIp(const channels::ChannelArguments &arguments, Sink result);
    void handleRepairNetwork(const channels::ChannelArguments &arguments, Sink result);

    // Packet-tunnel mode.
    void tunnelAccess(const channels::PendingAnswer &answer);
    void tunnelGetStatus(const channels::PendingAnswer &answer);
    void tunnelOn(const channels::PendingAnswer &answer);
    void tunnelOff(const channels::PendingAnswer &answer);
    void tunnelGetStunIp(const channels::ChannelArguments &arguments, const channels::PendingAnswer &answer);

    // Helper mode.
    void helperAccess(const channels::PendingAnswer &answer);
    void helperInit(const channels::PendingAnswer &answer);
    void helperGetStatus(const channels::PendingAnswer &answer);
    void helperOn(const channels::PendingAnswer &answer);
    void helperOff(const channels::PendingAnswer &answer);
    void helperRepairNetwork(const channels::PendingAnswer &answer);
    // Makes sure there is a connection, then runs `then` with a proxy whose failed messages answer
    // `failed`. Only `install` WhenMissing (a user's connect or repair) may install a missing helper.
    // Without a connection (the helper missing, or its installation failed) the call is answered by the
    // connection step when `reportInstallFailure`, else with `unreachable`; without a proxy it is answered
    // `noProxy`.
    void withHelperProxy(const channels::PendingAnswer &answer, bool reportInstallFailure, HelperClient::Install install,
                         const engine::MethodResult &unreachable, std::function<engine::MethodResult(QString)> failed,
                         const engine::MethodResult &noProxy, std::function<void(HelperClient::Proxy)> then);

    // One "set_" command on the current back-end: the tunnel action in packet-tunnel mode, the helper
    // action once the helper is ready in helper mode; answered null in every case but the helper's errors.
    void runHelperCommand(const QString &method, Sink result, TunnelAction tunnelAction, HelperAction helperAction);

    // Schedules a time-out of `answer` on the main thread.
    void answerAfter(const channels::PendingAnswer &answer, std::chrono::milliseconds limit,
                     engine::MethodResult result, std::function<void()> onAnswer = {});
    std::chrono::milliseconds limitOf(const QString &method, bool helperWasReady) const;
    engine::MethodResult timeoutAnswerOf(const QString &method) const;
    // Runs `action` later on the main thread while this plug-in exists.
    std::function<void()> onMain(std::function<void()> action) const;

    const channels::TunnelBackend m_backend;
    std::unique_ptr<engine::MethodChannel> m_methodChannel;
    std::shared_ptr<VPNManager> m_vpn;
    std::unique_ptr<HelperClient> m_helper;
    std::shared_ptr<HelperClock> m_clock;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// Creates the channel "com.quenlark.app/vpn" on the registrar's messenger and makes `plugin` serve it.
void registerVpnChannel(engine::PluginRegistrar *registrar, VPNPlugin &plugin);

}  // namespace mirrow::host
