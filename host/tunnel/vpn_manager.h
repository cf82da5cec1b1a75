#pragma once

#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "atomic_property.h"
#include "platform/tunnel_provider.h"

namespace mirrow::host {

class CoreLibrary;

// The host's packet-tunnel manager. It finds (or makes) this program's one tunnel-provider configuration
// (the one whose server address is "QUENlark"), keeps it enabled, starts the packet-tunnel extension with an
// options dictionary, stops it and follows its status. It keeps the last value of every tunnel setting the
// app pushed, so a start hands them all over at once, and sends the settings pushed while connected to the
// running extension as provider messages. It is also the host's only caller of the VPN core library.
//
// Threads: call the operations from the main thread. Their completions run exactly once, on whatever thread
// the tunnel-provider layer answers on (usually its worker thread, not the main thread); callers must be
// ready for that. Some answer at once, inside the call, on the calling thread: `status`, `setCidrRule`, a
// start that lacks a session or node value, and the core calls. An extension that never answers leaves a
// start, setter or STUN completion uncalled: callers keep their own time limits. The status observer runs
// on the main thread. Every property is read and written atomically, which is the only protection of values
// that the main thread and the completions may touch at once; there are no other locks.
//
// Errors are the tunnel-provider layer's (domain kVpnErrorDomain for starts, loads and saves; see
// tunnelErrorCode in the VPN plug-in), or the manager's own:
//   - not found: domain = the bundle identifier, code -1, "VPN Manager not found" (no usable configuration
//     for an action that may not make or enable one);
//   - start without the session or node settings: domain kVpnErrorDomain, code kVpnConfigurationInvalid, at
//     once, so the channel reports the configuration as invalid ("2008");
//   - STUN request: domain "StunRequest", codes -1, -3, -4, -5 (see sendStunRequest), and the JSON reader's.
class VPNManager : public std::enable_shared_from_this<VPNManager> {
public:
    using Completion = std::function<void(std::optional<TunnelError> error)>;
    using ReloadHandler = std::function<void(std::shared_ptr<TunnelProviderManager> configuration,
                                             std::optional<TunnelError> error)>;
    using StatusCompletion = std::function<void(bool connected)>;
    using StunCompletion =
        std::function<void(std::optional<QVariantMap> reply, std::optional<TunnelError> error)>;
    using Text = std::optional<QString>;

    static constexpr const char *kServerAddress = "QUENlark";

    // `system` defaults to the process's tunnel-provider layer, `core` to the process's core library and
    // `bundleIdentifier` to this build's; tests pass their own.
    static std::shared_ptr<VPNManager> create(std::shared_ptr<TunnelProviderSystem> system = nullptr,
                                              CoreLibrary *core = nullptr,
                                              std::optional<QString> bundleIdentifier = {});
    ~VPNManager();
    VPNManager(const VPNManager &) = delete;
    VPNManager &operator=(const VPNManager &) = delete;

    // The core library, in the host's own process.
    Text getTunnelVersion() const;
    // Keeps the five device texts (an absent one clears its property) and initialises the core with them.
    void tunnelInit(Text app, Text deviceName, Text deviceBrand, Text deviceModel, Text deviceOsVersion);
    Text tunnelProperty(const QString &key) const;

    // Finds the configuration for `action` ("access", "start", "stop", "sethive", "settoken", "setforce",
    // "setrule", "sendStunRequest"). Only "access" and "start" may make or re-enable it. The handler runs
    // once.
    void reload(const QString &action, ReloadHandler handler);
    // Makes sure the configuration exists and is enabled, installs the status observer and reads `connected`.
    void access(Completion completion);
    // Starts the tunnel with the options dictionary; completes once the start is accepted or refused, not
    // when the tunnel is up.
    void start(Text tlsMode, Completion completion);
    // Asks the tunnel to stop; completes without waiting for it to go down.
    void stop(Completion completion);
    // Answers `connected` at once.
    void status(StatusCompletion completion) const;
    // Installs the status observer once; it stays for the manager's life.
    void statusChangeObserverInit();

    // The setters store their values, then, only while connected, send them to the extension as a provider
    // message and complete when it answers (the answer is not read). Not connected: complete with no error.
    void setHive(Text ip, Text port, Text hive, Text dnsProtocol, Text uploadSpeedLimit,
                 Text downloadSpeedLimit, Text ipv6Enable, Completion completion);
    void setToken(Text app, Text uid, Text token, Text device, Text version, Completion completion);
    void setForce(Text state, Completion completion);
    void setRule(Text rules, Completion completion);
    // Stores the address ranges for the next start only, and completes at once.
    void setCidrRule(Text cidrRules, Completion completion);
    // Asks the extension for the public address through a STUN server, from inside the tunnel. Exactly one of
    // reply and error is present. No time limit of its own.
    void sendStunRequest(Text server, Text port, bool preferIPv6, StunCompletion completion);

    // Properties.
    Text tlsMode() const { return m_tlsMode.load(); }
    void setTlsMode(Text value) { m_tlsMode.store(std::move(value)); }
    Text ip() const { return m_ip.load(); }
    void setIp(Text value) { m_ip.store(std::move(value)); }
    Text port() const { return m_port.load(); }
    void setPort(Text value) { m_port.store(std::move(value)); }
    Text hive() const { return m_hive.load(); }
    void setHive(Text value) { m_hive.store(std::move(value)); }
    Text dnsProtocol() const { return m_dnsProtocol.load(); }
    void setDnsProtocol(Text value) { m_dnsProtocol.store(std::move(value)); }
    Text uploadSpeedLimit() const { return m_uploadSpeedLimit.load(); }
    void setUploadSpeedLimit(Text value) { m_uploadSpeedLimit.store(std::move(value)); }
    Text downloadSpeedLimit() const { return m_downloadSpeedLimit.load(); }
    void setDownloadSpeedLimit(Text value) { m_downloadSpeedLimit.store(std::move(value)); }
    Text ipv6Enable() const { return m_ipv6Enable.load(); }
    void setIpv6Enable(Text value) { m_ipv6Enable.store(std::move(value)); }
    Text app() const { return m_app.load(); }
    void setApp(Text value) { m_app.store(std::move(value)); }
    Text token() const { return m_token.load(); }
    void setToken(Text value) { m_token.store(std::move(value)); }
    Text uid() const { return m_uid.load(); }
    void setUid(Text value) { m_uid.store(std::move(value)); }
    Text device() const { return m_device.load(); }
    void setDevice(Text value) { m_device.store(std::move(value)); }
    Text version() const { return m_version.load(); }
    void setVersion(Text value) { m_version.store(std::move(value)); }
    Text state() const { return m_state.load(); }
    void setState(Text value) { m_state.store(std::move(value)); }
    Text rules() const { return m_rules.load(); }
    void setRules(Text value) { m_rules.store(std::move(value)); }
    Text cidrRules() const { return m_cidrRules.load(); }
    void setCidrRules(Text value) { m_cidrRules.store(std::move(value)); }
    bool connected() const { return m_connected.load(); }
    void setConnected(bool value) { m_connected.store(value); }
    std::optional<TunnelProviderSystem::ObserverToken> statusChangeObserver() const {
        return m_statusChangeObserver.load();
    }
    Text deviceApp() const { return m_deviceApp.load(); }
    void setDeviceApp(Text value) { m_deviceApp.store(std::move(value)); }
    Text deviceName() const { return m_deviceName.load(); }
    void setDeviceName(Text value) { m_deviceName.store(std::move(value)); }
    Text deviceBrand() const { return m_deviceBrand.load(); }
    void setDeviceBrand(Text value) { m_deviceBrand.store(std::move(value)); }
    Text deviceModel() const { return m_deviceModel.load(); }
    void setDeviceModel(Text value) { m_deviceModel.store(std::move(value)); }
    Text deviceOsVersion() const { return m_deviceOsVersion.load(); }
    void setDeviceOsVersion(Text value) { m_deviceOsVersion.store(std::move(value)); }

    const TunnelProviderSystem &system() const { return *m_system; }

private:
    VPNManager(std::shared_ptr<TunnelProviderSystem> system, CoreLibrary &core, QString bundleIdentifier);

    void matchLoaded(const QString &action, ReloadHandler handler,
                     const QList<std::shared_ptr<TunnelProviderManager>> &configurations,
                     std::optional<TunnelError> error);
    void createConfiguration(const QString &action, ReloadHandler handler);
    TunnelError notFoundError() const;
    QStringList missingStartSettings() const;
    void fillStartDefaults();
    QVariantMap startOptions(VpnStatus status) const;
    void onStatusChange(const std::shared_ptr<VpnConnection> &connection);
    // Steps shared by the four setters that send a message.
    void sendSetting(const QString &action, QByteArray message, Completion completion);

    const std::shared_ptr<TunnelProviderSystem> m_system;
    CoreLibrary &m_core;
    const QString m_bundleIdentifier;

    AtomicProperty<Text> m_tlsMode;
    AtomicProperty<Text> m_ip;
    AtomicProperty<Text> m_port;
    AtomicProperty<Text> m_hive;
    AtomicProperty<Text> m_dnsProtocol;
    AtomicProperty<Text> m_uploadSpeedLimit;
    AtomicProperty<Text> m_downloadSpeedLimit;
    AtomicProperty<Text> m_ipv6Enable;
    AtomicProperty<Text> m_app;
    AtomicProperty<Text> m_token;
    AtomicProperty<Text> m_uid;
    AtomicProperty<Text> m_device;
    AtomicProperty<Text> m_version;
    AtomicProperty<Text> m_state;
    AtomicProperty<Text> m_rules;
    AtomicProperty<Text> m_cidrRules;
    std::atomic<bool> m_connected{false};
    AtomicProperty<std::optional<TunnelProviderSystem::ObserverToken>> m_statusChangeObserver;
    AtomicProperty<Text> m_deviceApp;
    AtomicProperty<Text> m_deviceName;
    AtomicProperty<Text> m_deviceBrand;
    AtomicProperty<Text> m_deviceModel;
    AtomicProperty<Text> m_deviceOsVersion;
    // Claimed by the one call that installs the observer; completions may try from any thread at once.
    std::atomic_flag m_observerClaimed = ATOMIC_FLAG_INIT;
};

}  // namespace mirrow::host
