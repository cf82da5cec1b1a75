#include "host_registry.h"

#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/deployment_settings.h"
#include "core/logs/log_shipping_agent.h"

namespace mirrow::app {

QVariantMap HostStatus::toMap() const
{
    return {{QStringLiteral("start"), start},
            {QStringLiteral("duration"), duration},
            {QStringLiteral("status"), status},
            {QStringLiteral("protocol"), protocol}};
}

QString apiModeFor(const QString &baseUrl)
{
    const QString version = RemoteConfig::instance().apiVersion();
    if (baseUrl.isEmpty())
        return version;
    if (!baseUrl.startsWith(QLatin1String("http")))
        return QStringLiteral("zpq");
    return version;
}

HostRegistry &HostRegistry::instance()
{
    thread_local HostRegistry registry;
    return registry;
}

QString HostRegistry::configuredBaseUrl()
{
    const QString fromEnvironment = qEnvironmentVariable("MIRROW_FAKE_SERVICE_URL").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return DeploymentSettings::text(QStringLiteral("api/base_url")).trimmed();
}

void HostRegistry::ensureInitialized()
{
    if (m_initialized)
        return;
    m_initialized = true;
    QString configured = configuredBaseUrl();
    while (configured.endsWith(QLatin1Char('/')))
        configured.chop(1);
    if (!configured.isEmpty()) {
        // The deployment names its host, so it is a known one.
        m_baseUrl = configured;
        m_knownHosts.append(configured);
        m_baseUrlKnown = true;
    }
}

const QString &HostRegistry::baseUrl()
{
    ensureInitialized();
    return m_baseUrl;
}

const QString &HostRegistry::apiMode()
{
    ensureInitialized();
    if (!m_apiMode)
        m_apiMode = apiModeFor(m_baseUrl);
    return *m_apiMode;
}

void HostRegistry::recomputeApiMode()
{
    ensureInitialized();
    m_apiMode = apiModeFor(m_baseUrl);
}

void HostRegistry::setBaseUrl(const QString &host)
{
    ensureInitialized();
    if (host == m_baseUrl)
        return;
    m_baseUrl = host;
    m_apiMode = apiModeFor(m_baseUrl);
    logAnalyticsEvent(QStringLiteral("chosen_domain"), {{QStringLiteral("host"), host}});
    addAnalyticsDefaults({{QStringLiteral("host"), host}});
    mergeLogAttributes({{QStringLiteral("chosen_domain"), host}});
}

const QStringList &HostRegistry::knownHosts()
{
    ensureInitialized();
    return m_knownHosts;
}

void HostRegistry::setKnownHosts(QStringList hosts)
{
    ensureInitialized();
    m_knownHosts = std::move(hosts);
}

void HostRegistry::addKnownHost(const QString &host)
{
    ensureInitialized();
    if (!m_knownHosts.contains(host))
        m_knownHosts.append(host);
}

void HostRegistry::setHostStatus(const QString &host, const HostStatus &status)
{
    for (auto &entry : m_hostStatus) {
        if (entry.first == host) {
            entry.second = status;
            return;
        }
    }
    m_hostStatus.append({host, status});
}

std::optional<QString> HostRegistry::fastestTcpHost()
{
    ensureInitialized();
    std::optional<QString> best;
    qint64 bestDuration = 0;
    for (const auto &[host, status] : m_hostStatus) {
        if (!m_knownHosts.contains(host) || status.status != 1 || status.protocol != QLatin1String("zpq"))
            continue;
        if (!best || status.duration < bestDuration) {
            best = host;
            bestDuration = status.duration;
        }
    }
    return best;
}

void HostRegistry::reset() { *this = HostRegistry(); }

}  // namespace mirrow::app
