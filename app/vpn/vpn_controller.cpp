#include "vpn_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "channels/tunnel_backend.h"
#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/helpers/server_values.h"
#include "core/helpers/text_forms.h"
#include "core/identity/app_identity.h"
#include "core/logs/caught.h"
#include "vpn_account_hooks.h"
#include "core/logs/log_shipping_agent.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "public_ip/public_ip_detector.h"
#include "vpn_channel.h"

namespace mirrow::app {
namespace {

const QString kGlobalModeKey = QStringLiteral("globalMode");
const QString kProxyPreferredKey = QStringLiteral("proxyPreferred");
const QString kDnsModeKey = QStringLiteral("dnsMode");
const QString kSplitModeFilterKey = QStringLiteral("splitModeFilter");
const QString kDefaultDnsMode = QStringLiteral("hide");
const QString kDefaultSplitFilter = QStringLiteral("domain_included");
const QString kSplitModeAvailable = QStringLiteral("split_mode_available");

// Until a configuration says otherwise every kind of split routing is offered.
QHash<QString, bool> defaultSplitFlags()
{
    return {
        {kSplitModeAvailable, true},
        {QStringLiteral("split_app_mode_enabled"), true},
        {QStringLiteral("split_mode_default"), false},
        {QStringLiteral("split_domain_mode_enabled"), true},
        {QStringLiteral("split_domain_mode_dynamic"), true},
        {QStringLiteral("split_mode_configurable"), true},
    };
}

struct ProcessValues {
    std::optional<bool> packetTunnelPresent;
    QHash<QString, bool> splitFlags = defaultSplitFlags();
    QStringList testDomains;
    bool probeEnabled = false;
    bool disconnectOnProbeFailure = false;
};

ProcessValues &process()
{
    static ProcessValues values;
    return values;
}

// A stored value of another kind counts as none: the defaults are what a fresh install has.
template <typename Read>
auto readPreference(const std::shared_ptr<PreferencesStore> &store, Read read) -> decltype(read(*store))
{
    if (!store)
        return std::nullopt;
    try {
        return read(*store);
    } catch (...) {
        logCaught(QStringLiteral("Reading a tunnel preference"));
        return std::nullopt;
    }
}

}  // namespace

std::optional<QString> replyAsText(const QVariant &reply)
{
    if (!reply.isValid())
        return std::nullopt;
    switch (reply.typeId()) {
    case QMetaType::QVariantMap:
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(reply.toMap())).toJson(QJsonDocument::Compact));
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromVariantList(reply.toList())).toJson(QJsonDocument::Compact));
    default:
        return reply.toString();
    }
}

VpnController::VpnController(std::shared_ptr<VpnChannel> channel)
    : m_channel(std::move(channel)), m_publicAddress(std::make_unique<PublicIpDetector>([this] { return m_tunneled; }))
{
    installVpnAccountHooks();
}

VpnController::~VpnController()
{
    if (m_listening && m_channel)
        m_channel->setIncomingHandler({});
}

// --- Process-wide values ---

AsyncLock &VpnController::tunnelLock()
{
    static AsyncLock lock;
    return lock;
}

AsyncLock &VpnController::configLock()
{
    static AsyncLock lock;
    return lock;
}

bool VpnController::packetTunnelPresentBeside(const QString &executableFolder)
{
    // The host decides by the same rule, so both sides always run the same back-end.
    return channels::tunnelBackendBeside(executableFolder) == channels::TunnelBackend::PacketTunnel;
}

bool VpnController::packetTunnelPresent()
{
    auto &values = process();
    if (!values.packetTunnelPresent)
        values.packetTunnelPresent = packetTunnelPresentBeside(AppIdentity::executableFolder());
    return *values.packetTunnelPresent;
}

void VpnController::overridePacketTunnelPresent(std::optional<bool> present) { process().packetTunnelPresent = present; }

const QHash<QString, bool> &VpnController::splitFlags() { return process().splitFlags; }
const QStringList &VpnController::testDomains() { return process().testDomains; }
bool VpnController::probeEnabled() { return process().probeEnabled; }
bool VpnController::disconnectOnProbeFailure() { return process().disconnectOnProbeFailure; }

void VpnController::setSplitFlagsFrom(const std::optional<QJsonObject> &routingModes)
{
    auto &flags = process().splitFlags;
    if (!routingModes) {
        flags = defaultSplitFlags();
        return;
    }
    const QString domain = textForm(routingModes->value(QLatin1String("split_domain")).toVariant()).toLower();
    const bool appRules = parseFlag(routingModes->value(QLatin1String("split_app")).toVariant());
    const bool off = domain == QLatin1String("off");
    const bool dynamic = domain == QLatin1String("dynamic");
    flags.insert(kSplitModeAvailable, !off);
    flags.insert(QStringLiteral("split_app_mode_enabled"), appRules);
    flags.insert(QStringLiteral("split_mode_default"), !dynamic);
    flags.insert(QStringLiteral("split_domain_mode_enabled"), !off);
    flags.insert(QStringLiteral("split_domain_mode_dynamic"), dynamic);
    flags.insert(QStringLiteral("split_mode_configurable"), dynamic);
}

void VpnController::setInternetTestValues(QStringList testDomains, bool probeEnabled, bool disconnectOnProbeFailure)
{
    auto &values = process();
    values.testDomains = std::move(testDomains);
    values.probeEnabled = probeEnabled;
    values.disconnectOnProbeFailure = disconnectOnProbeFailure;
}

// --- State ---

bool VpnController::isConnected() const
{
    if (disconnectOnProbeFailure())
        return m_tunneled && m_connected == Verification::Verified;
    return m_tunneled;
}

void VpnController::setTunneled(bool value)
{
    const QString property = QStringLiteral("tunneled");
    auto service = analytics();
    if (value == m_tunneled && service && service->userProperties().contains(property))
        return;
    m_tunneled = value;
    if (service)
        detach(service->setAnalyticsUserProperty(property, value ? QStringLiteral("true") : QStringLiteral("false")));
    if (!value)
        setConnected(Verification::Pending);
}

void VpnController::setConnected(Verification value)
{
    const QString property = QStringLiteral("connected");
    auto service = analytics();
    if (value == m_connected && service && service->userProperties().contains(property) &&
        logAttributes().contains(property))
        return;
    m_connected = value;
    if (service)
        detach(service->setAnalyticsUserProperty(property, QString::number(int(value))));
    QVariantMap attributes;
    attributes.insert(property, int(value));
    mergeLogAttributes(attributes);
}

// --- Services and preferences ---

// Looked up until the service is there: a read before it is ready must not stop the publishing for good.
std::shared_ptr<AnalyticsService> VpnController::analytics() const
{
    if (!m_analytics) {
        auto &locator = ServiceLocator::instance();
        if (locator.isReady<AnalyticsService>())
            m_analytics = locator.get<AnalyticsService>();
    }
    return m_analytics;
}

std::shared_ptr<PreferencesStore> VpnController::preferences() const
{
    return m_preferences.get([]() -> std::shared_ptr<PreferencesStore> {
        auto &locator = ServiceLocator::instance();
        if (!locator.isReady<PreferencesStore>())
            return nullptr;
        return locator.get<PreferencesStore>();
    });
}

std::optional<QString> VpnController::splitFilterPref() const
{
    return m_splitFilterPref.get([this] {
        return readPreference(preferences(), [](PreferencesStore &s) { return s.prefsGetString(kSplitModeFilterKey); });
    });
}

QString VpnController::chosenSplitFilter() const
{
    return m_chosenSplitFilter.get([this] {
        if (auto stored = splitFilterPref())
            return *stored;
        return isGlobalMode() ? QString() : kDefaultSplitFilter;
    });
}

std::optional<bool> VpnController::globalModePref() const
{
    return m_globalModePref.get([this] {
        return readPreference(preferences(), [](PreferencesStore &s) { return s.prefsGetBool(kGlobalModeKey); });
    });
}

bool VpnController::globalMode() const
{
    return m_globalMode.get([this] { return globalModePref().value_or(true); });
}

bool VpnController::isGlobalMode() const
{
    return splitFlags().value(kSplitModeAvailable, true) ? globalMode() : true;
}

std::optional<QString> VpnController::dnsModePref() const
{
    return m_dnsModePref.get([this] {
        return readPreference(preferences(), [](PreferencesStore &s) { return s.prefsGetString(kDnsModeKey); });
    });
}

QString VpnController::dnsMode() const
{
    return m_dnsMode.get([this] { return dnsModePref().value_or(kDefaultDnsMode); });
}

std::optional<bool> VpnController::proxyPreferredPref() const
{
    return m_proxyPreferredPref.get([this] {
        return readPreference(preferences(), [](PreferencesStore &s) { return s.prefsGetBool(kProxyPreferredKey); });
    });
}

bool VpnController::proxyPreferred() const
{
    return m_proxyPreferred.get([this] { return proxyPreferredPref().value_or(false); });
}

const QHash<QString, QVariantMap> &VpnController::ipMetaCache() const { return m_publicAddress->ipMetaCache(); }
const QString &VpnController::publicIp() const { return m_publicAddress->publicIp(); }
const QString &VpnController::lastIp() const { return m_publicAddress->lastIp(); }
const QString &VpnController::lastIsp() const { return m_publicAddress->lastIsp(); }
const QString &VpnController::lastIspKeyword() const { return m_publicAddress->lastIspKeyword(); }
bool VpnController::skipIspCacheOnce() const { return m_publicAddress->skipIspCacheOnce(); }
bool VpnController::skipCountryCacheOnce() const { return m_publicAddress->skipCountryCacheOnce(); }

}  // namespace mirrow::app
