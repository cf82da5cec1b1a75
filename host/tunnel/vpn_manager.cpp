/*
 * Runs the tunnel operations against the system's stored configurations. Access, start and stop go
 * through reload, whose result matchLoaded turns into an enabled configuration or an error; for
 * access and start, createConfiguration makes a configuration when none matches. Settings wait in
 * atomic properties until startOptions reads them, so the required ones must be stored before
 * start. The connected flag is a remembered value, kept current by access and by the status
 * observer. The observer is installed by access or after creating a configuration, not by a start
 * on an existing one.
 */
#include "vpn_manager.h"

#include <QCoreApplication>
#include <QDebug>

#include "build_info.h"
#include "core/core_library.h"

namespace mirrow::host {
namespace {

const QString kAccess = QStringLiteral("access");
const QString kStart = QStringLiteral("start");
const QString kStop = QStringLiteral("stop");

// Only these actions may make the configuration or switch it back on.
bool mayCreateOrEnable(const QString &action) {
    return action == kAccess || action == kStart;
}

// Pairs a dictionary key with the getter that supplies its value; the names may differ, as "force"
// takes state(). A null getter makes startOptions use kDefaultRules. missingStartSettings calls
// the getter without a test, so kRequiredForStart must not contain a null one.
struct StartOption {
    const char *key;
    VPNManager::Text (VPNManager::*value)() const;
};

// The options of a start, in order. Every value is a text; "rules" is replaced when rules were set, and
// "cidrRules" and "tlsMode" are added on their own conditions.
constexpr StartOption kStartOptions[] = {
    {"app", &VPNManager::app},
    {"ip", &VPNManager::ip},
    {"port", &VPNManager::port},
    {"hive", &VPNManager::hive},
    {"dnsProtocol", &VPNManager::dnsProtocol},
    {"uploadSpeedLimit", &VPNManager::uploadSpeedLimit},
    {"downloadSpeedLimit", &VPNManager::downloadSpeedLimit},
    {"ipv6Enable", &VPNManager::ipv6Enable},
    {"uid", &VPNManager::uid},
    {"token", &VPNManager::token},
    {"device", &VPNManager::device},
    {"version", &VPNManager::version},
    {"force", &VPNManager::state},
    {"rules", nullptr},
    {"deviceApp", &VPNManager::deviceApp},
    {"deviceName", &VPNManager::deviceName},
    {"deviceBrand", &VPNManager::deviceBrand},
    {"deviceModel", &VPNManager::deviceModel},
    {"deviceOsVersion", &VPNManager::deviceOsVersion},
};

constexpr const char *kDefaultRules = ".*";

// A start needs the session and the node; without any of these it cannot work.
constexpr StartOption kRequiredForStart[] = {
    {"app", &VPNManager::app},       {"token", &VPNManager::token},     {"uid", &VPNManager::uid},
    {"device", &VPNManager::device}, {"version", &VPNManager::version}, {"ip", &VPNManager::ip},
    {"hive", &VPNManager::hive},     {"port", &VPNManager::port},       {"state", &VPNManager::state},
};

}  // namespace

std::shared_ptr<VPNManager> VPNManager::create(std::shared_ptr<TunnelProviderSystem> system,
                                               CoreLibrary *core, std::optional<QString> bundleIdentifier) {
    if (!system) system = TunnelProviderSystem::shared();
    // The constructor is private, which rules out make_shared. Ownership by a shared_ptr is
    // required, because the callbacks rely on weak_from_this. The core is kept as a reference and
    // must outlive the manager.
    return std::shared_ptr<VPNManager>(
        new VPNManager(std::move(system), core ? *core : CoreLibrary::shared(),
                       bundleIdentifier.value_or(QStringLiteral(MIRROW_BUNDLE_ID))));
}

VPNManager::VPNManager(std::shared_ptr<TunnelProviderSystem> system, CoreLibrary &core,
                       QString bundleIdentifier)
    : m_system(std::move(system)), m_core(core), m_bundleIdentifier(std::move(bundleIdentifier)) {}

VPNManager::~VPNManager() {
    // The token is absent when no observer was installed. A notification arriving after the last
    // owner is gone finds its weak pointer empty and does nothing.
    if (auto token = m_statusChangeObserver.load()) m_system->removeStatusObserver(*token);
}

VPNManager::Text VPNManager::getTunnelVersion() const {
    return m_core.tunnelVersion();
}

void VPNManager::tunnelInit(Text app, Text deviceName, Text deviceBrand, Text deviceModel,
                            Text deviceOsVersion) {
    // The properties keep an absent text as absent, while the core receives an empty text for it.
    setDeviceApp(app);
    setDeviceName(deviceName);
    setDeviceBrand(deviceBrand);
    setDeviceModel(deviceModel);
    setDeviceOsVersion(deviceOsVersion);
    m_core.tunnelInit(app.value_or(QString()), deviceName.value_or(QString()),
                      deviceBrand.value_or(QString()), deviceModel.value_or(QString()),
                      deviceOsVersion.value_or(QString()));
}

VPNManager::Text VPNManager::tunnelProperty(const QString &key) const {
    return m_core.tunnelProperty(key);
}

void VPNManager::reload(const QString &action, ReloadHandler handler) {
    // The answer may come after this call has returned, so the action and handler are captured by
    // value. The weak pointer keeps a pending load from extending the manager's life.
    m_system->loadAllFromPreferences(
        [weak = weak_from_this(), action, handler](auto configurations, auto error) {
            if (auto self = weak.lock()) self->matchLoaded(action, handler, configurations, error);
        });
}

void VPNManager::matchLoaded(const QString &action, ReloadHandler handler,
                             const QList<std::shared_ptr<TunnelProviderManager>> &configurations,
                             std::optional<TunnelError> error) {
    if (error) {
        handler(nullptr, error);
        return;
    }
    std::shared_ptr<TunnelProviderManager> match;
    // The first configuration with our server address wins, even if it is disabled and a later one
    // with the same address is enabled. Those without a protocol are passed over.
    for (const auto &configuration : configurations) {
        const auto protocol = configuration->protocolConfiguration();
        if (protocol && protocol->serverAddress == QLatin1String(kServerAddress)) {
            match = configuration;
            break;
        }
    }
    if (match && match->isEnabled()) {
        handler(match, std::nullopt);
        return;
    }
    // Reached with no match or a disabled one. Other actions, such as stop, report "not found" in
    // both cases.
    if (mayCreateOrEnable(action)) {
        if (!match) {
            createConfiguration(action, std::move(handler));
            return;
        }
        // The change has to be saved to reach the preferences. If saving fails, the handler
        // receives both the configuration and the error, so handlers must test the error and not
        // the pointer.
        match->setEnabled(true);
        match->saveToPreferences(
            [match, handler](std::optional<TunnelError> saveError) { handler(match, saveError); });
        return;
    }
    const TunnelError notFound = notFoundError();
    qInfo().noquote() << QStringLiteral("[vpn] reload init ") + notFound.description;
    handler(nullptr, notFound);
}

void VPNManager::createConfiguration(const QString &action, ReloadHandler handler) {
    auto configuration = m_system->makeManager();
    TunnelProviderProtocol protocol;
    protocol.serverAddress = QString::fromLatin1(kServerAddress);
    protocol.disconnectOnSleep = false;
    configuration->setProtocolConfiguration(protocol);
    // Only the displayed description is translated. The server address stays literal because
    // matchLoaded compares it to recognise the configuration.
    configuration->setLocalizedDescription(QCoreApplication::translate("Localizable", kServerAddress));
    configuration->setEnabled(true);
    // Capturing the configuration keeps it alive until the save answers.
    configuration->saveToPreferences(
        [weak = weak_from_this(), configuration, action, handler](std::optional<TunnelError> error) {
            if (error) {
                handler(configuration, error);
                return;
            }
            auto self = weak.lock();
            if (!self) return;
            // With the observer already claimed, the new configuration is handed over directly,
            // even for a start. This also ends the start path: if the reload below found no match
            // and created another configuration, the second pass would stop here instead of
            // looping.
            if (self->m_observerClaimed.test()) {
                handler(configuration, std::nullopt);
                return;
            }
            // The observer goes in before the reload so that it is present when the tunnel starts.
            self->statusChangeObserverInit();
            // Start on the configuration as the preferences now hold it.
            if (action == kStart)
                self->reload(action, handler);
            else
                handler(configuration, std::nullopt);
        });
}

TunnelError VPNManager::notFoundError() const {
    return TunnelError{m_bundleIdentifier, -1, QStringLiteral("VPN Manager not found")};
}

void VPNManager::access(Completion completion) {
    reload(kAccess, [weak = weak_from_this(), completion](auto configuration, auto error) {
        if (error) {
            completion(error);
            return;
        }
        auto self = weak.lock();
        if (!self) return;
        // Installed before the status is read, so a change in between is still notified. States
        // other than Connected, such as connecting, count as not connected.
        self->statusChangeObserverInit();
        self->setConnected(configuration->connection()->status() == VpnStatus::Connected);
        completion(std::nullopt);
    });
}

QStringList VPNManager::missingStartSettings() const {
    QStringList missing;
    for (const auto &required : kRequiredForStart) {
        // Only an absent value is missing; an empty text passes. The names follow the table's
        // order, so lacking ip and uid gives "uid, ip".
        if (!(this->*required.value)()) missing.append(QString::fromLatin1(required.key));
    }
    return missing;
}

void VPNManager::fillStartDefaults() {
    struct Default {
        Text (VPNManager::*get)() const;
        void (VPNManager::*set)(Text);
        const char *value;
    };
    static constexpr Default kDefaults[] = {
        {&VPNManager::tlsMode, &VPNManager::setTlsMode, "31"},
        {&VPNManager::dnsProtocol, &VPNManager::setDnsProtocol, "tls"},
        {&VPNManager::uploadSpeedLimit, &VPNManager::setUploadSpeedLimit, "6400"},
        {&VPNManager::downloadSpeedLimit, &VPNManager::setDownloadSpeedLimit, "0"},
        {&VPNManager::ipv6Enable, &VPNManager::setIpv6Enable, "off"},
    };
    // Defaults are stored in the properties, not just added to one start, so later starts and the
    // getters see them too. A value already present is kept, even an empty text.
    for (const auto &fallback : kDefaults) {
        if (!(this->*fallback.get)()) (this->*fallback.set)(QString::fromLatin1(fallback.value));
    }
}

QVariantMap VPNManager::startOptions(VpnStatus status) const {
    QVariantMap options;
    for (const auto &option : kStartOptions) {
        // The device texts are absent before the first core initialisation; they go as empty texts.
        const QString value =
            option.value ? (this->*option.value)().value_or(QString()) : QString(kDefaultRules);
        options.insert(QString::fromLatin1(option.key), value);
    }
    // Replaces the ".*" inserted by the loop. Without cidrRules the key is left out altogether.
    if (const Text setRules = rules()) options.insert(QStringLiteral("rules"), *setRules);
    if (const Text ranges = cidrRules()) options.insert(QStringLiteral("cidrRules"), *ranges);
    // A running tunnel keeps its TLS mode; only a start from the disconnected state sets it.
    if (status == VpnStatus::Disconnected)
        options.insert(QStringLiteral("tlsMode"), tlsMode().value_or(QString()));
    return options;
}

void VPNManager::start(Text tlsModeArgument, Completion completion) {
    // Checked before anything is stored, so a refused start leaves the TLS mode and the defaults
    // untouched.
    const QStringList missing = missingStartSettings();
    if (!missing.isEmpty()) {
        // Nothing could start; say so at once instead of letting the app poll for a tunnel that never comes.
        completion(vpnError(
            kVpnConfigurationInvalid,
            QStringLiteral("The tunnel has no value for: %1").arg(missing.join(QStringLiteral(", ")))));
        return;
    }
    // An absent argument keeps the mode of an earlier start; "31" is used only when none was ever
    // stored or it was cleared.
    if (tlsModeArgument) setTlsMode(tlsModeArgument);
    fillStartDefaults();
    reload(kStart, [weak = weak_from_this(), completion](auto configuration, auto error) {
        if (error) {
            completion(error);
            return;
        }
        auto self = weak.lock();
        if (!self) return;
        auto connection = configuration->connection();
        // The options are read now, after the load, so a setting stored while the load was pending
        // is included. The connection's status at this moment decides whether "tlsMode" goes
        // along.
        connection->startVPNTunnel(self->startOptions(connection->status()), completion);
    });
}

void VPNManager::stop(Completion completion) {
    // The handler needs only the configuration, so it does not capture the manager.
    reload(kStop, [completion](auto configuration, auto error) {
        if (error) {
            completion(error);
            return;
        }
        configuration->connection()->stopVPNTunnel();
        completion(std::nullopt);
    });
}

void VPNManager::status(StatusCompletion completion) const {
    // Gives the remembered flag without asking the system, so it stays false until access or the
    // observer has seen a connection.
    completion(connected());
}

void VPNManager::statusChangeObserverInit() {
    // The claim is taken before the token is stored, so a second caller may return while the token
    // is still absent. It is not released, which keeps the observer single.
    if (m_observerClaimed.test_and_set()) return;
    // Delivered on the main thread, like the rest of the host's tunnel bookkeeping.
    const auto token = m_system->addStatusObserver(
        QCoreApplication::instance(), [weak = weak_from_this()](std::shared_ptr<VpnConnection> connection) {
            if (auto self = weak.lock()) self->onStatusChange(connection);
        });
    m_statusChangeObserver.store(token);
}

void VPNManager::onStatusChange(const std::shared_ptr<VpnConnection> &connection) {
    const auto configuration = connection ? connection->manager() : nullptr;
    const auto protocol = configuration ? configuration->protocolConfiguration() : std::nullopt;
    // Notifications may concern other configurations, or a connection whose configuration is gone;
    // they must not touch our flag.
    if (!protocol || protocol->serverAddress != QLatin1String(kServerAddress)) return;
    const bool nowConnected = connection->status() == VpnStatus::Connected;
    // The tunnel has just left the connected state: make sure the configuration is still there and enabled.
    if (!nowConnected && connected()) access([](std::optional<TunnelError>) {});
    // Must follow the test above, which needs the previous value. When a connected tunnel reports
    // disconnecting and then disconnected, the first notice calls access and clears the flag, so
    // the second does not call access again.
    setConnected(nowConnected);
}

}  // namespace mirrow::host
