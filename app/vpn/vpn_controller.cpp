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
#include "core/logs/log_shipping_agent.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "public_ip/public_ip_detector.h"
#include "connect/network_repair.h"
#include "connect/tunnel_switch.h"
#include "routing/routing_settings.h"
#include "verify/tunnel_verifier.h"
#include "vpn_channel.h"

namespace mirrow::app {
namespace {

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

VpnController::VpnController(VpnDependencies dependencies)
    : m_channel(std::move(dependencies.channel)),
      m_chosenNode(&dependencies.chosenNode),
      m_presenter(&dependencies.presenter),
      m_publicAddress(std::make_unique<PublicIpDetector>([this] { return m_tunneled; })),
      m_switch(std::make_unique<TunnelSwitch>(*this)),
      m_routing(std::make_unique<RoutingSettings>(*this)),
      m_verifier(std::make_unique<TunnelVerifier>(*this)),
      m_repair(std::make_unique<NetworkRepair>(*this))
{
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

// --- Switching and polling (TunnelSwitch) ---

void VpnController::setUserModel(UserModel *users) { m_switch->setUserModel(users); }
QCoro::Task<> VpnController::pushToken() { return m_switch->pushToken(); }
QCoro::Task<> VpnController::pushNode(std::optional<HiveNode> node) { return m_switch->pushNode(std::move(node)); }
QCoro::Task<> VpnController::applyRouting(bool reconnect) { return m_switch->applyRouting(reconnect); }
QCoro::Task<std::optional<QString>> VpnController::turnOn(bool markVerified) { return m_switch->turnOn(markVerified); }
QCoro::Task<> VpnController::turnOff(bool notify) { return m_switch->turnOff(notify); }
const QVariantMap &VpnController::lastTokenArgs() const { return m_switch->lastTokenArgs(); }
const QVariantMap &VpnController::lastHiveArgs() const { return m_switch->lastHiveArgs(); }
const QVariantMap &VpnController::lastForceArgs() const { return m_switch->lastForceArgs(); }
bool VpnController::reconnectOwed() const { return m_switch->reconnectOwed(); }
const std::optional<QString> &VpnController::lastErrorCode() const { return m_switch->lastErrorCode(); }
const QString &VpnController::tlsMode() const { return m_switch->tlsMode(); }

// --- Repair (NetworkRepair) ---

QCoro::Task<bool> VpnController::resetTunnelForRepair() { return m_repair->resetTunnelForRepair(); }
QCoro::Task<bool> VpnController::runNetworkRepair(QWidget *context, bool silentFailure)
{
    return m_repair->runNetworkRepair(context, silentFailure);
}
QCoro::Task<int> VpnController::checkApiReachable(QWidget *context, bool wasUp)
{
    return m_repair->checkApiReachable(context, wasUp);
}
void VpnController::onRepairConfirmed(QWidget *context, const QVariant &result) { m_repair->onRepairConfirmed(context, result); }
QCoro::Task<> VpnController::onHostFailedRepairChosen(
    QWidget *context, const QVariant &result, bool repairOffered,
    std::function<QCoro::Task<>(std::optional<QString> extraMessage)> reacquireHost)
{
    return m_repair->onHostFailedRepairChosen(context, result, repairOffered, std::move(reacquireHost));
}

// --- Verification (TunnelVerifier) ---

void VpnController::applyInternetTestConfig() { m_verifier->applyInternetTestConfig(); }
QCoro::Task<> VpnController::verifyTunnelInternet(bool force) { return m_verifier->verifyTunnelInternet(force); }
QCoro::Task<QVariantMap> VpnController::probeTestDomain(QString url, std::function<void()> onSuccess)
{
    return m_verifier->probeTestDomain(std::move(url), std::move(onSuccess));
}
QVariantMap VpnController::recordProbeSuccess(const QString &url, const std::function<void()> &onSuccess, qint64 startMs)
{
    return m_verifier->recordProbeSuccess(url, onSuccess, startMs);
}
QString VpnController::connectionKey() const { return m_verifier->connectionKey(); }
const QHash<QString, QVariantMap> &VpnController::probeCache() const { return m_verifier->probeCache(); }
int VpnController::probesRunning() const { return m_verifier->probesRunning(); }

// --- Routing (RoutingSettings) ---

QString VpnController::splitFilter() const { return m_routing->splitFilter(); }
bool VpnController::isProxyMode() const { return m_routing->isProxyMode(); }
QString VpnController::routeScope() const { return m_routing->routeScope(); }
QString VpnController::routeMethod() const { return m_routing->routeMethod(); }
QString VpnController::routeModeKey() const { return m_routing->routeModeKey(); }
QList<RouteModeEntry> VpnController::routeModeCatalogue() const { return m_routing->routeModeCatalogue(); }
QCoro::Task<> VpnController::setGlobalMode(bool value) { return m_routing->setGlobalMode(value); }
QCoro::Task<> VpnController::setSplitFilter(QString value) { return m_routing->setSplitFilter(std::move(value)); }
QCoro::Task<> VpnController::setProxyPreferred(bool value) { return m_routing->setProxyPreferred(value); }
void VpnController::applySplitModeConfig() { m_routing->applySplitModeConfig(); }
QJsonObject VpnController::loadSplitRouteRules() { return m_routing->loadSplitRouteRules(); }
QJsonObject &VpnController::splitRouteRules() { return m_routing->splitRouteRules(); }
QCoro::Task<> VpnController::saveSplitRouteRules() { return m_routing->saveSplitRouteRules(); }
QCoro::Task<> VpnController::pushSplitRules() { return m_routing->pushSplitRules(); }
const QVariantMap &VpnController::lastRuleArgs() const { return m_routing->lastRuleArgs(); }
std::optional<QString> VpnController::splitFilterPref() const { return m_routing->splitFilterPref(); }
QString VpnController::chosenSplitFilter() const { return m_routing->chosenSplitFilter(); }
std::optional<bool> VpnController::globalModePref() const { return m_routing->globalModePref(); }
bool VpnController::globalMode() const { return m_routing->globalMode(); }
bool VpnController::isGlobalMode() const { return m_routing->isGlobalMode(); }
std::optional<QString> VpnController::dnsModePref() const { return m_routing->dnsModePref(); }
QString VpnController::dnsMode() const { return m_routing->dnsMode(); }
std::optional<bool> VpnController::proxyPreferredPref() const { return m_routing->proxyPreferredPref(); }
bool VpnController::proxyPreferred() const { return m_routing->proxyPreferred(); }

// --- Public address ---

const QHash<QString, QVariantMap> &VpnController::ipMetaCache() const { return m_publicAddress->ipMetaCache(); }
const QString &VpnController::publicIp() const { return m_publicAddress->publicIp(); }
const QString &VpnController::lastIp() const { return m_publicAddress->lastIp(); }
const QString &VpnController::lastIsp() const { return m_publicAddress->lastIsp(); }
const QString &VpnController::lastIspKeyword() const { return m_publicAddress->lastIspKeyword(); }
bool VpnController::skipIspCacheOnce() const { return m_publicAddress->skipIspCacheOnce(); }
bool VpnController::skipCountryCacheOnce() const { return m_publicAddress->skipCountryCacheOnce(); }

}  // namespace mirrow::app
