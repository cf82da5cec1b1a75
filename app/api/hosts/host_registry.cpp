/*
 * Keeps what the app knows about its API hosts: the base URL in use, the known and saved hosts,
 * the pages that list more hosts, and a table of probe results. Values are filled in lazily, the
 * configured base URL and the known hosts each on first use, so the saved lists should be loaded
 * before the known ones are first asked for. Probes write the status table, and the sorting and
 * the fastest-host lookups read it. Choosing another base URL also updates the API mode, the
 * analytics and the log attributes. The state belongs to the calling thread.
 */
#include "host_registry.h"

#include "admin_host_gate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/deployment_settings.h"
#include "core/logs/caught.h"
#include "core/logs/log_shipping_agent.h"
#include "core/prefs/preferences_store.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "core/tunnel_state.h"
#include "api/session/user.h"

namespace mirrow::app {
namespace {

// The same keys name the lists in the secure store and in the preferences, which serve as the
// second place to look when loading.
const QString kHostListKey = QStringLiteral("hostList");
const QString kNeedleListKey = QStringLiteral("needleList");

QString jsonList(const QStringList &items)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(items)).toJson(QJsonDocument::Compact));
}

// A stored list as texts; none when the value is not a non-empty list.
std::optional<QStringList> nonEmptyList(const std::optional<QJsonValue> &value)
{
    // An empty list counts as none, so loading it does not replace a list already held.
    if (!value || !value->isArray() || value->toArray().isEmpty())
        return std::nullopt;
    QStringList items;
    // Items that are not texts are converted, for example the number 5 to "5", and none are
    // dropped, so the result is as long as the stored list.
    for (const QJsonValue &item : value->toArray())
        items.append(item.isString() ? item.toString() : item.toVariant().toString());
    return items;
}

// Null when the store is not ready or getting it fails; callers check for null and carry on
// without preferences.
std::shared_ptr<PreferencesStore> readyPreferences()
{
    auto &locator = ServiceLocator::instance();
    if (!locator.isReady<PreferencesStore>())
        return nullptr;
    try {
        return locator.get<PreferencesStore>();
    } catch (...) {
        logCaught(QStringLiteral("Reading the preferences"));
        return nullptr;
    }
}

}  // namespace

// The probe code sets the status to 0 when a probe starts, 1 for a healthy answer and -1 for a
// failure. The duration is in milliseconds and stays 0 until the probe ends.
QVariantMap HostStatus::toMap() const
{
    return {{QStringLiteral("start"), start},
            {QStringLiteral("duration"), duration},
            {QStringLiteral("status"), status},
            {QStringLiteral("protocol"), protocol}};
}

// An address that does not start with "http" uses the custom transport "zpq". One that does,
// "https" included, and an empty one use the version from the remote configuration, so the result
// can change when that configuration does.
QString apiModeFor(const QString &baseUrl)
{
    const QString version = RemoteConfig::instance().apiVersion();
    if (baseUrl.isEmpty())
        return version;
    if (!baseUrl.startsWith(QLatin1String("http")))
        return QStringLiteral("zpq");
    return version;
}

// The gate is asked first, so a stored host has no effect where manual hosts are not allowed. An
// empty text means the same as no host, and a failed read is logged and gives none.
std::optional<QString> manualHost()
{
    if (!adminHostAllowed())
        return std::nullopt;
    auto preferences = readyPreferences();
    if (!preferences)
        return std::nullopt;
    try {
        std::optional<QString> host = preferences->prefsGetString(QStringLiteral("host"));
        if (host && host->isEmpty())
            return std::nullopt;
        return host;
    } catch (...) {
        logCaught(QStringLiteral("Reading the manual host"));
        return std::nullopt;
    }
}

HostRegistry &HostRegistry::instance()
{
    // One registry per thread: a host set on one thread is not seen on another, and the members
    // need no lock as long as references to them stay on their thread.
    thread_local HostRegistry registry;
    return registry;
}

// The environment variable wins over the deployment setting. A value of spaces only is empty after
// trimming and so falls through to the setting.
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
    // Hosts are compared as plain texts, so all trailing slashes go; otherwise the same host with
    // and without one would count as two.
    while (configured.endsWith(QLatin1Char('/')))
        configured.chop(1);
    if (!configured.isEmpty()) {
        // The deployment names its host, so it is a known one.
        m_configuredBase = configured;
        // Assigned directly and not through `setBaseUrl`, so the configured starting host is not
        // reported as a chosen domain.
        m_baseUrl = configured;
        m_baseUrlKnown = true;
    }
}

const QString &HostRegistry::baseUrl()
{
    ensureInitialized();
    return m_baseUrl;
}

// The mode is worked out once and kept. A later change of the remote configuration shows only
// after `recomputeApiMode` or a change of the base URL.
const QString &HostRegistry::apiMode()
{
    ensureInitialized();
    if (!m_apiMode)
        m_apiMode = apiModeFor(m_baseUrl);
    return *m_apiMode;
}

// Needed when the configured version changes while the host stays the same, since `setBaseUrl`
// returns early for an unchanged host.
void HostRegistry::recomputeApiMode()
{
    ensureInitialized();
    m_apiMode = apiModeFor(m_baseUrl);
}

void HostRegistry::setBaseUrl(const QString &host)
{
    ensureInitialized();
    // Setting the same host again must not send the analytics event a second time.
    if (host == m_baseUrl)
        return;
    m_baseUrl = host;
    m_apiMode = apiModeFor(m_baseUrl);
    (void)logAnalyticsEvent(QStringLiteral("chosen_domain"), {{QStringLiteral("host"), host}});
    (void)addAnalyticsDefaults({{QStringLiteral("host"), host}});
    mergeLogAttributes({{QStringLiteral("chosen_domain"), host}});
}

// The first call copies the saved hosts and puts the configured one last if it is missing: saved
// a, b and configured c give a, b, c. Later calls return the list as it stands and do not look at
// the saved hosts again.
const QStringList &HostRegistry::knownHosts()
{
    ensureInitialized();
    if (!m_knownInitialized) {
        m_knownInitialized = true;
        m_knownHosts = m_savedHosts;
        if (!m_configuredBase.isEmpty() && !m_knownHosts.contains(m_configuredBase))
            m_knownHosts.append(m_configuredBase);
    }
    return m_knownHosts;
}

void HostRegistry::setKnownHosts(QStringList hosts)
{
    // Called for its side effect: it marks the list as initialized. Without it the next read would
    // overwrite the new hosts with the saved ones.
    knownHosts();
    m_knownHosts = std::move(hosts);
}

void HostRegistry::addKnownHost(const QString &host)
{
    // The call also fills the list before the append, so the added host joins the saved ones.
    if (!knownHosts().contains(host))
        m_knownHosts.append(host);
}

// Works like the known hosts, copying the saved pages on the first call only, but no configured
// entry is added.
const QStringList &HostRegistry::needlePages()
{
    if (!m_needlesInitialized) {
        m_needlesInitialized = true;
        m_needlePages = m_savedNeedlePages;
    }
    return m_needlePages;
}

void HostRegistry::setNeedlePages(QStringList pages)
{
    // Marks the pages as initialized first, so that the next read does not put the saved ones
    // back.
    needlePages();
    m_needlePages = std::move(pages);
}

void HostRegistry::persistHostList()
{
    // Before the secure store is up (and in contexts without one) there is nowhere to write to.
    if (!ServiceLocator::instance().isReady<SecureStore>())
        return;
    // The sort works on a copy: the best hosts come first in the stored list, while the order in
    // memory stays as it was.
    QStringList sorted = m_savedHosts;
    sortHostsByHealth(sorted);
    (void)secureWrite(kHostListKey, jsonList(sorted));
}

void HostRegistry::persistNeedleList()
{
    if (ServiceLocator::instance().isReady<SecureStore>())
        (void)secureWrite(kNeedleListKey, jsonList(m_savedNeedlePages));
}

// Gives a copy, so a changed status takes effect only when it is passed back to `setHostStatus`.
std::optional<HostStatus> HostRegistry::hostStatusOf(const QString &host) const
{
    for (const auto &entry : m_hostStatus)
        if (entry.first == host)
            return entry.second;
    return std::nullopt;
}

// Replaces an entry in place, which keeps one entry per host and the table in order of first
// probing.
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

// Without an argument the current base URL is tested. The manual host goes out as "test_hub" only
// when the tested host is not a known one; otherwise the default is set to a null value.
void HostRegistry::noteTestHost(const std::optional<QString> &host)
{
    const QString tested = host.value_or(baseUrl());
    m_baseUrlKnown = knownHosts().contains(tested);
    // None, not an empty text, when there is no manual host: the default goes with every event.
    const std::optional<QString> manual = m_baseUrlKnown ? std::nullopt : manualHost();
    QVariantMap defaults;
    defaults.insert(QStringLiteral("test_hub"), manual ? QVariant(*manual) : QVariant());
    (void)addAnalyticsDefaults(std::move(defaults));
}

// Healthy hosts come first, fastest in front, then those without a result, then the failed ones.
// With a failed, b healthy at 200 ms, c never probed and d healthy at 80 ms, the list a, b, c, d
// becomes d, b, c, a.
QStringList &HostRegistry::sortHostsByHealth(QStringList &hosts) const
{
    auto rank = [this](const QString &host) {
        const std::optional<HostStatus> status = hostStatusOf(host);
        return std::pair<int, qint64>(status ? status->status : 0, status ? status->duration : 0);
    };
    std::stable_sort(hosts.begin(), hosts.end(), [&](const QString &a, const QString &b) {
        const auto [statusA, durationA] = rank(a);
        const auto [statusB, durationB] = rank(b);
        if (statusA != statusB)
            return statusA > statusB;
        // Hosts without a result count as equal, and the stable sort then keeps their given order.
        if (statusA == 0)
            return false;
        return durationA < durationB;
    });
    return hosts;
}

// Considers only hosts that are still known and whose last probe succeeded. On equal durations the
// host probed first wins, because only a strictly shorter time replaces it.
std::optional<QString> HostRegistry::fastestOf(bool tcpOnly)
{
    const QStringList &known = knownHosts();
    std::optional<QString> best;
    qint64 bestDuration = 0;
    for (const auto &[host, status] : m_hostStatus) {
        if (!known.contains(host) || status.status != 1)
            continue;
        if (tcpOnly && status.protocol != QLatin1String("zpq"))
            continue;
        if (!best || status.duration < bestDuration) {
            best = host;
            bestDuration = status.duration;
        }
    }
    return best;
}

std::optional<QString> HostRegistry::fastestHealthyHost() { return fastestOf(false); }

std::optional<QString> HostRegistry::fastestTcpHost() { return fastestOf(true); }

std::optional<QString> HostRegistry::webContentHost()
{
    const QStringList &known = knownHosts();
    // The cached host is kept as long as it is known, even if another has become faster, so web
    // content does not move between hosts.
    if (m_webContentHostCache && known.contains(*m_webContentHostCache))
        return m_webContentHostCache;
    std::optional<std::pair<QString, qint64>> fastestKnown;
    std::optional<std::pair<QString, qint64>> fastestAny;
    for (const auto &[host, status] : m_hostStatus) {
        if (status.status != 1 || !host.startsWith(QLatin1String("http")))
            continue;
        if (!fastestAny || status.duration < fastestAny->second)
            fastestAny = std::pair(host, status.duration);
        if (known.contains(host) && (!fastestKnown || status.duration < fastestKnown->second))
            fastestKnown = std::pair(host, status.duration);
    }
    // A known host wins over a faster unknown one: known at 300 ms beats unknown at 50 ms. When
    // neither exists, the earlier cached value, if there is one, is returned.
    if (fastestKnown)
        m_webContentHostCache = fastestKnown->first;
    else if (fastestAny)
        m_webContentHostCache = fastestAny->first;
    return m_webContentHostCache;
}

// The first call sets the time to now, so an interval measured from it begins when it is first
// asked for and not at some time in the past.
QDateTime HostRegistry::lastDiscoveryAt()
{
    if (!m_lastDiscoveryAt)
        m_lastDiscoveryAt = QDateTime::currentDateTime();
    return *m_lastDiscoveryAt;
}

// A requested 3 s holds only while no host is confirmed; after that, or without a request, the
// longest limit applies.
std::chrono::milliseconds HostRegistry::probeTimeout(std::optional<std::chrono::milliseconds> requested) const
{
    if (m_hostConfirmed || !requested)
        return m_limits.longest;
    return *requested;
}

bool HostRegistry::tunnelUp() const
{
    // The tunnel is not owned here. Locking keeps it alive during the question, and one that no
    // longer exists counts as down.
    const std::shared_ptr<const TunnelState> tunnel = m_tunnel.lock();
    return tunnel && tunnel->tunneled();
}

// The session is a borrowed pointer, stored together with its liveness token so that later reads
// can tell whether it still exists. Null clears both.
void HostRegistry::setSession(const SessionUser *session)
{
    m_session = session;
    m_sessionAlive = session ? session->liveness() : std::weak_ptr<const void>();
}

const std::optional<User> &HostRegistry::sessionUser() const
{
    // A static empty value, since the method returns a reference and needs something lasting to
    // refer to when the session is gone.
    static const std::optional<User> none;
    return m_session && !m_sessionAlive.expired() ? m_session->installedUser() : none;
}

// Assigning a new registry also clears the lazy flags, so the configuration is read again on next
// use. Only the calling thread's registry is affected.
void HostRegistry::reset() { *this = HostRegistry(); }

QCoro::Task<> loadSavedHostLists()
{
    // Both reads are begun before either is awaited, so the second does not have to wait for the
    // first.
    auto hostRead = storedFallbackJson(kHostListKey);
    auto needleRead = storedFallbackJson(kNeedleListKey);
    std::optional<QJsonValue> hostValue = co_await std::move(hostRead);
    std::optional<QJsonValue> needleValue = co_await std::move(needleRead);

    auto fromPreferences = [](const QString &key) -> std::optional<QJsonValue> {
        auto preferences = readyPreferences();
        if (!preferences)
            return std::nullopt;
        try {
            if (auto list = preferences->prefsGetStringList(key))
                return QJsonValue(QJsonArray::fromStringList(*list));
        } catch (...) {
            logCaught(QStringLiteral("Loading the saved host lists"));
        }
        return std::nullopt;
    };
    // The preferences are asked only when the first read gave no value at all; an empty list from
    // it is a value and does not lead here.
    if (!hostValue)
        hostValue = fromPreferences(kHostListKey);
    if (!needleValue)
        needleValue = fromPreferences(kNeedleListKey);

    auto &hosts = HostRegistry::instance();
    // A missing or empty list leaves the current one untouched, and the two lists are handled
    // independently.
    if (auto list = nonEmptyList(hostValue))
        hosts.setSavedHosts(*list);
    if (auto list = nonEmptyList(needleValue))
        hosts.setSavedNeedlePages(*list);
}

}  // namespace mirrow::app
