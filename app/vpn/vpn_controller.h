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
#include "vpn/connect/hive_node.h"
#include "vpn/once.h"
#include "vpn/routing/route_mode_entry.h"
#include "vpn/verification.h"
#include "vpn/vpn_presenter.h"
#include "core/listenable.h"
#include "core/tunnel_state.h"

class QWidget;

namespace mirrow::app {

class AnalyticsService;
class NetworkRepair;
class RoutingSettings;
class TunnelSwitch;
class TunnelVerifier;
class PreferencesStore;
class PublicIpDetector;
class UserModel;
class VpnChannel;

// The reply of a channel call as text: none for null; texts as they are, flags and numbers in their
// decimal form, maps and lists as compact JSON.
std::optional<QString> replyAsText(const QVariant &reply);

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
// the routing choice and split rules (RoutingSettings), verification (TunnelVerifier) and repair
// (NetworkRepair). It keeps the channel, the host calls and the tunnel's state.
class VpnController : public Listenable, public TunnelState {
    Q_OBJECT
public:
    // The two tunnel properties, by the keys the VPN core library defines for them.
    static constexpr QLatin1StringView kSecurityVersionKey{"4f1c2a9e7b3d5068a1e9c7f2b4d60a13"};
    static constexpr QLatin1StringView kTunnelSignKey{"9b27e5d1c08f4a36b5e2d7190c3fa684"};

    // Nothing is sent to the host here; only the stored address cache is read.
    explicit VpnController(VpnDependencies dependencies);
    ~VpnController() override;

    // --- Process-wide values ---

    // First come, first served and not reentrant. The tunnel lock serialises "on", "off", "set_token",
    // "set_hive" and "set_force_routing"; the configuration lock serialises the node and routing pushes and
    // is always taken before the tunnel lock. No action takes a lock it already holds.
    static AsyncLock &tunnelLock();
    static AsyncLock &configLock();

    // The bundle holds the packet-tunnel extension ("PlugIns/PacketTunnel.appex" one level above the
    // executable's folder), so the host runs the packet-tunnel back-end; computed once.
    static bool packetTunnelPresent();
    // The host runs the privileged-helper back-end.
    static bool helperMode() { return !packetTunnelPresent(); }
    static bool packetTunnelPresentBeside(const QString &executableFolder);
    // Replaces the computed value (tests); none computes it again.
    static void overridePacketTunnelPresent(std::optional<bool> present);

    // Split-routing feature flags, by name, with their defaults until a configuration says otherwise.
    static const QHash<QString, bool> &splitFlags();
    // The internet probe's settings, written each time the remote configuration is applied.
    static const QStringList &testDomains();
    static bool probeEnabled();
    static bool disconnectOnProbeFailure();
    static void setInternetTestValues(QStringList testDomains, bool probeEnabled, bool disconnectOnProbeFailure);
    // Writes the split flags from the remote configuration's "routing_modes"; none restores the defaults.
    static void setSplitFlagsFrom(const std::optional<QJsonObject> &routingModes);

    // --- Channel wrapper and listener ---

    // Every call on the VPN channel goes through here. Returns the reply value, or null for an error reply
    // (its text is printed to the host's output) or any other failure; for "get_status" both failures are
    // raised as VpnChannelError instead.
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
    // Switches the tunnel off and has the host reset the system's DNS settings; whether it was up.
    QCoro::Task<bool> resetTunnelForRepair();
    // Resets the tunnel and the DNS settings, waits for the service to answer again and reconnects a tunnel
    // that was up; shows the outcome unless it failed silently. True when the service answered.
    QCoro::Task<bool> runNetworkRepair(QWidget *context, bool silentFailure = false);
    // One reachability check of the service: 1 answered (and a tunnel that was up is on again), 0 not
    // reached, -1 the context went away.
    QCoro::Task<int> checkApiReachable(QWidget *context, bool wasUp);
    // The repair dialog's answer: true starts the repair.
    void onRepairConfirmed(QWidget *context, const QVariant &result);
    // The host-failed dialog's answer, given over `context`: when the repair was chosen (and the context is
    // still there), repairs silently and then finds a host again, telling the user when the repair failed.
    QCoro::Task<> onHostFailedRepairChosen(QWidget *context, const QVariant &result, bool repairOffered,
                                           std::function<QCoro::Task<>(std::optional<QString> extraMessage)> reacquireHost);

    // --- Connection verification (verify/) ---

    // Reads the probe's settings from the remote configuration; in split routing with the tunnel down it
    // also sends changed split rules.
    void applyInternetTestConfig();
    // Checks that the tunnel carries internet traffic by fetching the test URLs through it.
    QCoro::Task<> verifyTunnelInternet(bool force = false);
    // One fetch of a test URL; the answer record {"host", "duration"}, or an empty one.
    QCoro::Task<QVariantMap> probeTestDomain(QString url, std::function<void()> onSuccess = {});
    QVariantMap recordProbeSuccess(const QString &url, const std::function<void()> &onSuccess, qint64 startMs);
    // The node the probe cache is kept for: "ip|hive|port" of the last node pushed.
    QString connectionKey() const;
    const QHash<QString, QVariantMap> &probeCache() const;

    // --- Routing modes and split rules (routing/) ---

    // The effective split filter: the chosen one while the filter is configurable, else by the scope.
    QString splitFilter() const;
    // The local-proxy method is in effect (helper mode only).
    bool isProxyMode() const;
    // "split" or "global".
    QString routeScope() const;
    // "proxy", "net_ext" or "tun".
    QString routeMethod() const;
    // scope "_" method, and "_" filter when there is one.
    QString routeModeKey() const;
    QList<RouteModeEntry> routeModeCatalogue() const;
    QCoro::Task<> setGlobalMode(bool value);
    QCoro::Task<> setSplitFilter(QString value);
    QCoro::Task<> setProxyPreferred(bool value);
    // Reads the routing modes of the remote configuration into the split flags and falls back to global
    // routing when the chosen split kind is no longer offered.
    void applySplitModeConfig();
    // The user's split rules by mode key, read again from the preference.
    QJsonObject loadSplitRouteRules();
    // The in-memory rules the editor changes; read from the preference at first use.
    QJsonObject &splitRouteRules();
    // Stores the in-memory rules; they reach the host at the next applyRouting.
    QCoro::Task<> saveSplitRouteRules();
    // Sends the split rules and address ranges that changed since they were last computed.
    QCoro::Task<> pushSplitRules();
    const QVariantMap &lastTokenArgs() const;
    const QVariantMap &lastHiveArgs() const;
    const QVariantMap &lastForceArgs() const;
    const QVariantMap &lastRuleArgs() const;
    bool reconnectOwed() const;

    // --- State getters (no side effects) ---

    bool tunneled() const override { return m_tunneled; }
    // 1 verified, 0 not yet verified, -1 the probe failed.
    Verification connected() const { return m_connected; }
    int probesRunning() const;
    const std::optional<QString> &lastErrorCode() const;
    const std::optional<QString> &accessCode() const { return m_accessCode; }
    const QString &securityVersion() const { return m_securityVersion; }
    const QString &tunnelSign() const { return m_tunnelSign; }
    // What the screens and the tray call connected: the tunnel is up, and verified too when a failed probe
    // switches it off.
    bool isConnected() const;
    bool isVerified() const { return m_tunneled && m_connected == Verification::Verified; }
    bool isVerifying() const { return m_tunneled && m_connected != Verification::Verified; }

    // Routing preferences, each read once from the preferences store.
    std::optional<QString> splitFilterPref() const;
    QString chosenSplitFilter() const;
    std::optional<bool> globalModePref() const;
    bool globalMode() const;
    // Global routing is in effect: the stored scope while split routing is available, else always.
    bool isGlobalMode() const override;
    std::optional<QString> dnsModePref() const;
    QString dnsMode() const;
    std::optional<bool> proxyPreferredPref() const;
    bool proxyPreferred() const;
    const QString &tlsMode() const;

    // The public address, its provider and its country (found while the tunnel is down).
    PublicIpDetector &publicAddress() { return *m_publicAddress; }
    const PublicIpDetector &publicAddress() const { return *m_publicAddress; }
    // The stored address cache and the last known address values it gave.
    const QHash<QString, QVariantMap> &ipMetaCache() const;
    const QString &lastIp() const;
    const QString &lastIsp() const;
    const QString &lastIspKeyword() const;
    bool skipIspCacheOnce() const;
    bool skipCountryCacheOnce() const;
    const QString &publicIp() const;

    // --- State setters (they do not notify; the caller does). Each publishes its value as the analytics
    // user property (and "connected" also as a log attribute) unless that value was published already. ---

    void setTunneled(bool value);
    void setConnected(Verification value);

    // The analytics service once it is ready; looked up until then.
    std::shared_ptr<AnalyticsService> analytics() const;
    // The node store's choice, for "set_hive".
    const ChosenNode &chosenNode() const { return *m_chosenNode; }
    // What the parts show the user.
    VpnPresenter &presenter() const { return *m_presenter; }

private:
    QCoro::Task<> runPropertiesLoad(AsyncEvent done);

    std::shared_ptr<VpnChannel> m_channel;
    const ChosenNode *m_chosenNode;
    VpnPresenter *m_presenter;
    bool m_listening = false;

    mutable std::shared_ptr<AnalyticsService> m_analytics;
    std::optional<QString> m_accessCode;
    QString m_securityVersion;
    QString m_tunnelSign;
    std::optional<AsyncEvent> m_pendingPropertiesLoad;
    bool m_tunneled = false;
    Verification m_connected = Verification::Pending;
    std::unique_ptr<PublicIpDetector> m_publicAddress;
    std::unique_ptr<TunnelSwitch> m_switch;
    std::unique_ptr<RoutingSettings> m_routing;
    std::unique_ptr<TunnelVerifier> m_verifier;
    std::unique_ptr<NetworkRepair> m_repair;
};

}  // namespace mirrow::app
