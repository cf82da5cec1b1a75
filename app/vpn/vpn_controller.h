#pragma once

#include <QDateTime>
#include <QHash>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "async/async_lock.h"
#include "async/async_result.h"
#include "core/listenable.h"

namespace mirrow::app {

class AnalyticsService;
class PreferencesStore;
class PublicIpDetector;
class VpnChannel;

// A value computed at its first read; afterwards it changes only through its writer.
template <typename T>
class Once {
public:
    template <typename Compute>
    const T &get(Compute &&compute)
    {
        if (!m_value)
            m_value.emplace(compute());
        return *m_value;
    }
    void set(T value) { m_value = std::move(value); }

private:
    std::optional<T> m_value;
};

// The reply of a channel call as text: none for null; texts as they are, flags and numbers in their
// decimal form, maps and lists as compact JSON.
std::optional<QString> replyAsText(const QVariant &reply);

// The single owner of the tunnel's state as the app sees it, and the only caller of the host's VPN channel.
// Listeners are told only where an operation says so, never implicitly when a field changes. Everything
// runs on the UI thread; its awaits interleave, and the two locks order what reaches the host.
class VpnController : public Listenable {
    Q_OBJECT
public:
    // The two tunnel properties, by the keys the VPN core library defines for them.
    static constexpr QLatin1StringView kSecurityVersionKey{"4f1c2a9e7b3d5068a1e9c7f2b4d60a13"};
    static constexpr QLatin1StringView kTunnelSignKey{"9b27e5d1c08f4a36b5e2d7190c3fa684"};

    // Nothing is sent to the host here; only the stored address cache is read.
    explicit VpnController(std::shared_ptr<VpnChannel> channel);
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

    // Checks that the tunnel carries internet traffic.
    QCoro::Task<> verifyTunnelInternet(bool force = false);

    // --- State getters (no side effects) ---

    bool tunneled() const { return m_tunneled; }
    // 1 verified, 0 not yet verified, -1 the probe failed.
    int connected() const { return m_connected; }
    int probesRunning() const { return m_probesRunning; }
    const std::optional<QString> &lastErrorCode() const { return m_lastErrorCode; }
    const std::optional<QString> &accessCode() const { return m_accessCode; }
    const QString &securityVersion() const { return m_securityVersion; }
    const QString &tunnelSign() const { return m_tunnelSign; }
    // What the screens and the tray call connected: the tunnel is up, and verified too when a failed probe
    // switches it off.
    bool isConnected() const;
    bool isVerified() const { return m_tunneled && m_connected > 0; }
    bool isVerifying() const { return m_tunneled && m_connected < 1; }

    // Routing preferences, each read once from the preferences store.
    std::optional<QString> splitFilterPref() const;
    QString chosenSplitFilter() const;
    std::optional<bool> globalModePref() const;
    bool globalMode() const;
    // Global routing is in effect: the stored scope while split routing is available, else always.
    bool isGlobalMode() const;
    std::optional<QString> dnsModePref() const;
    QString dnsMode() const;
    std::optional<bool> proxyPreferredPref() const;
    bool proxyPreferred() const;
    const QString &tlsMode() const { return m_tlsMode; }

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

    // --- State setters (they do not notify; the caller does). Each publishes its value as the analytics
    // user property (and "connected" also as a log attribute) unless that value was published already. ---

    void setTunneled(bool value);
    void setConnected(int value);

private:
    QCoro::Task<> fetchTunnelProperties();
    QCoro::Task<> runPropertiesLoad(AsyncEvent done);
    std::shared_ptr<PreferencesStore> preferences() const;
    std::shared_ptr<AnalyticsService> analytics() const;

    std::shared_ptr<VpnChannel> m_channel;
    bool m_listening = false;

    mutable Once<std::shared_ptr<PreferencesStore>> m_preferences;
    mutable std::shared_ptr<AnalyticsService> m_analytics;
    mutable Once<std::optional<QString>> m_splitFilterPref;
    mutable Once<QString> m_chosenSplitFilter;
    std::optional<QString> m_lastErrorCode;
    std::optional<QString> m_accessCode;
    QString m_securityVersion;
    QString m_tunnelSign;
    std::optional<AsyncEvent> m_pendingPropertiesLoad;
    bool m_tunneled = false;
    int m_connected = 0;
    int m_probesRunning = 0;
    QHash<QString, QVariantMap> m_probeCache;
    QVariantMap m_lastTokenArgs;
    QVariantMap m_lastHiveArgs;
    QVariantMap m_lastForceArgs;
    QVariantMap m_lastRuleArgs;
    QString m_tlsMode = QStringLiteral("31");
    mutable Once<std::optional<bool>> m_globalModePref;
    mutable Once<bool> m_globalMode;
    mutable Once<std::optional<QString>> m_dnsModePref;
    mutable Once<QString> m_dnsMode;
    mutable Once<std::optional<bool>> m_proxyPreferredPref;
    mutable Once<bool> m_proxyPreferred;
    bool m_reconnectOwed = false;
    std::unique_ptr<PublicIpDetector> m_publicAddress;
};

}  // namespace mirrow::app
