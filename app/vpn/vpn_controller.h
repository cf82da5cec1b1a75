#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "async/async_lock.h"
#include "async/async_result.h"
#include "core/listenable.h"
#include "core/tunnel_state.h"
#include "vpn/connect/hive_node.h"
#include "vpn/connect/network_repair.h"
#include "vpn/connect/tunnel_switch.h"
#include "vpn/host_backend.h"
#include "vpn/host_channel.h"
#include "vpn/public_ip/public_ip_detector.h"
#include "vpn/routing/route_mode_entry.h"
#include "vpn/routing/routing_settings.h"
#include "vpn/tunnel_status.h"
#include "vpn/verification.h"
#include "vpn/verify/tunnel_verifier.h"
#include "vpn/vpn_presenter.h"
#include "vpn/vpn_settings.h"

class QWidget;

namespace mirrow::app {

class UserModel;
class VpnChannel;

// Everything the controller takes from outside it; built in app/startup/ alone. The references outlive it.
struct VpnDependencies {
    // The host's VPN channel; none in a test that never calls the host.
    std::shared_ptr<VpnChannel> channel;
    // The node "set_hive" carries.
    const ChosenNode &chosenNode;
    // What the repair and the routing settings show the user.
    VpnPresenter &presenter;
};

// The single owner of the tunnel's state as the app sees it, and the only caller of the host's VPN channel.
// Listeners are told only where an operation says so, never implicitly when a field changes. Everything
// runs on the UI thread; its awaits interleave, and the two locks order what reaches the host.
// It is the front the screens use, over the parts that do the work: switching and polling (TunnelSwitch),
// the routing choice and split rules (RoutingSettings), verification (TunnelVerifier), repair
// (NetworkRepair) and the public address (PublicIpDetector). It owns the state they share (the channel,
// the locks, the tunnel's status and the configuration's settings) and hands each part only what it uses;
// no part knows the front. It makes the host calls that need no lock itself.
class VpnController : public Listenable, public TunnelState {
    Q_OBJECT
public:
    // The two tunnel properties, by the keys the VPN core library defines for them.
    static constexpr QLatin1StringView kSecurityVersionKey{"4f1c2a9e7b3d5068a1e9c7f2b4d60a13"};
    static constexpr QLatin1StringView kTunnelSignKey{"9b27e5d1c08f4a36b5e2d7190c3fa684"};

    // Nothing is sent to the host here; only the stored address cache is read.
    explicit VpnController(VpnDependencies dependencies);
    ~VpnController() override;

    // --- The back-end the host runs (HostBackend), the same for the whole process ---

    static bool packetTunnelPresent() { return HostBackend::packetTunnel(); }
    static bool helperMode() { return HostBackend::helper(); }
    static bool packetTunnelPresentBeside(const QString &executableFolder)
    {
        return HostBackend::packetTunnelBeside(executableFolder);
    }
    // Replaces the computed value (tests); none computes it again.
    static void overridePacketTunnelPresent(std::optional<bool> present) { HostBackend::overridePacketTunnel(present); }

    // --- The controller's own values ---

    // The locks that order what reaches the host (TunnelLocks).
    AsyncLock &tunnelLock() { return m_locks.tunnel; }
    AsyncLock &configLock() { return m_locks.config; }
    // The split-routing flags and the internet probe's settings, written each time the remote
    // configuration is applied.
    VpnSettings &settings() { return m_settings; }
    const VpnSettings &settings() const { return m_settings; }

    // --- Channel wrapper and listener ---

    // Every call on the VPN channel goes through here (HostChannel). Returns the reply value, or null for an
    // error reply (its text is printed to the host's output) or any other failure; for "get_status" both
    // failures are raised as VpnChannelError instead.
    QCoro::Task<QVariant> invokeVpnChannel(const QString &method, const QVariantMap &arguments = {});
    // Has the host print the message; never waits and never fails.
    void printToHost(const QString &message);
    // Installs the handler of the host's calls: "vpn_helper_unavailable" means the tunnel is down.
    void listenVpnChannel();

    // --- Calls on the host ---

    QCoro::Task<> loadAccess();
    QCoro::Task<> initTunnel();
    // Asks the host whether the tunnel is up. A failed call keeps the state unless a fallback is given.
    QCoro::Task<> refreshStatus(bool notify = false, std::optional<bool> fallback = std::nullopt,
                                bool startProbe = false);
    // None also when no reply came within 5 s.
    QCoro::Task<std::optional<QString>> fetchTunnelVersion();
    QCoro::Task<std::optional<QString>> fetchTunnelProperty(const QString &key);
    // Fills the two tunnel properties. One load at a time: callers share it and each waits at most 5 s,
    // which does not cancel the load.
    QCoro::Task<> loadTunnelProperties();

    // --- Connect, disconnect and repair (connect/) ---

    // The session whose user "set_token" sends; the composition root connects it.
    void setUserModel(UserModel *users);
    // Sends the signed-in session ("set_token"); without a connected session the last arguments again.
    QCoro::Task<> pushToken();
    // Sends the chosen node ("set_hive"), first `node` when one is given; a tunnel that was up is switched
    // off before and on again after. Nothing is sent while no node is chosen.
    QCoro::Task<> pushNode(std::optional<HiveNode> node = std::nullopt);
    // Sends the routing scope when it changed and, in split routing, the split rules when they changed.
    QCoro::Task<> applyRouting(bool reconnect = false);
    // Switches the tunnel on and waits until the host reports it up. None or "0": up (or up already); any
    // other text is the failure code, also kept as lastErrorCode ("2007": the tunnel did not come up).
    QCoro::Task<std::optional<QString>> turnOn(bool markVerified = false);
    // Switches the tunnel off and waits until the host reports it down; nothing when it is believed down.
    QCoro::Task<> turnOff(bool notify = true);
    // Resets the tunnel and the DNS settings, waits for the service to answer again and reconnects a tunnel
    // that was up; shows the outcome unless it failed silently. True when the service answered.
    QCoro::Task<bool> runNetworkRepair(QWidget *context, bool silentFailure = false);
    // The repair dialog's answer: true starts the repair.
    void onRepairConfirmed(QWidget *context, const QVariant &result);
    // The host-failed dialog's answer, given over `context`: when the repair was chosen (and the context is
    // still there), repairs silently and then finds a host again, telling the user when the repair failed.
    QCoro::Task<> onHostFailedRepairChosen(QWidget *context, const QVariant &result, bool repairOffered,
                                           std::function<QCoro::Task<>(std::optional<QString> extraMessage)> reacquireHost);
    const QVariantMap &lastHiveArgs() const { return m_switch.lastHiveArgs(); }
    bool reconnectOwed() const { return m_switch.reconnectOwed(); }
    const std::optional<QString> &lastErrorCode() const { return m_switch.lastErrorCode(); }
    const QString &tlsMode() const { return m_switch.tlsMode(); }

    // --- Connection verification (verify/) ---

    // Reads the probe's settings from the remote configuration; in split routing with the tunnel down it
    // also sends changed split rules.
    void applyInternetTestConfig() { m_verifier.applyInternetTestConfig(); }
    // Checks that the tunnel carries internet traffic by fetching the test URLs through it.
    QCoro::Task<> verifyTunnelInternet(bool force = false);
    // The node the probe cache is kept for: "ip|hive|port" of the last node pushed.
    QString connectionKey() const { return m_verifier.connectionKey(); }
    const QHash<QString, QVariantMap> &probeCache() const { return m_verifier.probeCache(); }
    int probesRunning() const { return m_verifier.probesRunning(); }

    // --- Routing modes and split rules (routing/) ---

    // The effective split filter: the chosen one while the filter is configurable, else by the scope.
    QString splitFilter() const { return m_routing.splitFilter(); }
    // The local-proxy method is in effect (helper mode only).
    bool isProxyMode() const { return m_routing.isProxyMode(); }
    // "split" or "global".
    QString routeScope() const { return m_routing.routeScope(); }
    // scope "_" method ("proxy", "net_ext" or "tun"), and "_" filter when there is one.
    QString routeModeKey() const { return m_routing.routeModeKey(); }
    QList<RouteModeEntry> routeModeCatalogue() const { return m_routing.routeModeCatalogue(); }
    QCoro::Task<> setGlobalMode(bool value);
    QCoro::Task<> setSplitFilter(QString value);
    QCoro::Task<> setProxyPreferred(bool value);
    // Reads the routing modes of the remote configuration into the split flags and falls back to global
    // routing when the chosen split kind is no longer offered.
    void applySplitModeConfig() { m_routing.applySplitModeConfig(); }
    // The user's split rules by mode key, read again from the preference.
    QJsonObject loadSplitRouteRules() { return m_routing.loadSplitRouteRules(); }
    // The in-memory rules the editor changes; read from the preference at first use.
    QJsonObject &splitRouteRules() { return m_routing.splitRouteRules(); }
    // Stores the in-memory rules; they reach the host at the next applyRouting.
    QCoro::Task<> saveSplitRouteRules();
    // Sends the split rules and address ranges that changed since they were last computed.
    QCoro::Task<> pushSplitRules();
    // The routing preferences, each read once from the preferences store.
    QString chosenSplitFilter() const { return m_routing.chosenSplitFilter(); }
    std::optional<bool> globalModePref() const { return m_routing.globalModePref(); }
    bool globalMode() const { return m_routing.globalMode(); }
    // Global routing is in effect: the stored scope while split routing is available, else always.
    bool isGlobalMode() const override { return m_routing.isGlobalMode(); }
    QString dnsMode() const { return m_routing.dnsMode(); }
    bool proxyPreferred() const { return m_routing.proxyPreferred(); }

    // --- State (the tunnel's is TunnelStatus's); the getters have no side effects ---

    bool tunneled() const override { return m_status.tunneled(); }
    // 1 verified, 0 not yet verified, -1 the probe failed.
    Verification connected() const { return m_status.connected(); }
    const std::optional<QString> &accessCode() const { return m_accessCode; }
    const QString &securityVersion() const { return m_securityVersion; }
    const QString &tunnelSign() const { return m_tunnelSign; }
    // What the screens and the tray call connected: the tunnel is up, and verified too when a failed probe
    // switches it off.
    bool isConnected() const;
    bool isVerified() const { return m_status.isVerified(); }
    bool isVerifying() const { return m_status.isVerifying(); }
    // They do not notify (the caller does). Each publishes its value as the analytics user property (and
    // "connected" also as a log attribute) unless that value was published already.
    void setTunneled(bool value) { m_status.setTunneled(value); }
    void setConnected(Verification value) { m_status.setConnected(value); }

    // --- The public address, its provider and its country (found while the tunnel is down) ---

    PublicIpDetector &publicAddress() { return m_publicAddress; }
    const PublicIpDetector &publicAddress() const { return m_publicAddress; }
    // The stored address cache and the last known address values it gave.
    const QHash<QString, QVariantMap> &ipMetaCache() const { return m_publicAddress.ipMetaCache(); }
    const QString &lastIp() const { return m_publicAddress.lastIp(); }
    const QString &lastIsp() const { return m_publicAddress.lastIsp(); }
    const QString &lastIspKeyword() const { return m_publicAddress.lastIspKeyword(); }
    bool skipIspCacheOnce() const { return m_publicAddress.skipIspCacheOnce(); }
    bool skipCountryCacheOnce() const { return m_publicAddress.skipCountryCacheOnce(); }
    const QString &publicIp() const { return m_publicAddress.publicIp(); }

private:
    QCoro::Task<> runPropertiesLoad(AsyncEvent done);

    // The state the parts share, made before them.
    HostChannel m_host;
    TunnelLocks m_locks;
    TunnelStatus m_status;
    VpnSettings m_settings;
    // The parts, each given only what it uses. The verifier and the switch use each other: the verifier is
    // made first and only keeps its reference to the switch.
    PublicIpDetector m_publicAddress;
    RoutingSettings m_routing;
    TunnelVerifier m_verifier;
    TunnelSwitch m_switch;
    NetworkRepair m_repair;

    std::optional<QString> m_accessCode;
    QString m_securityVersion;
    QString m_tunnelSign;
    std::optional<AsyncEvent> m_pendingPropertiesLoad;
};

}  // namespace mirrow::app
