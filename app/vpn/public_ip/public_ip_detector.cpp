/*
 * Finds the machine's public address, then its country and provider, and keeps the findings per
 * address in m_ipMetaCache. A run goes from startDetection() through runDetection() and
 * detectPublicIp() to publicIpPipeline(); an address found there starts updatePublicIp(), which
 * looks up the provider apart from that run. Callers arriving meanwhile wait on the shared events
 * m_pendingIpDetection and m_pendingIspLookup. The QPointer checks after a co_await are there
 * because the detector may be destroyed while a coroutine waits. The preference receives one
 * address's entry at a time, while the map in memory can hold several.
 */
#include "public_ip_detector.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <cmath>

#include <qcoro/qcorotimer.h>

#include "api/api_client.h"
#include "api/endpoints/catalogue_endpoints.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "core/logs/log_shipping_agent.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "public_ip_services.h"
#include "stun_client.h"

namespace mirrow::app {
namespace {

const QString kIpMetaCacheKey = QStringLiteral("ip_meta_cache");
const QString kCountry = QStringLiteral("country");
// The two "_at" values are QDateTime in memory and whole milliseconds in the preference;
// saveIpMetaCache() and restoreIpMetaCache() convert between the two.
const QString kCountryAt = QStringLiteral("country_at");
const QString kCountrySource = QStringLiteral("country_source");
// The two provider keys also name the fields fetchIsp() reads from the service's answer, so
// renaming one changes both the stored format and the parsing.
const QString kIsp = QStringLiteral("isp");
const QString kIspKeyword = QStringLiteral("isp_keyword");
const QString kIspAt = QStringLiteral("isp_at");

// Rejects texts and fractions: 1500 gives a time, 1500.5 gives none. A rejected date stays in the
// restored entry as a plain value, which fresh() then treats as stale because it is not a
// QDateTime.
std::optional<qint64> integralMillis(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number)
        return std::nullopt;
    return value.toInteger();
}

// Stands for a lookup that needed no request, so that waiters find an event and pass it at once.
AsyncEvent completedEvent()
{
    AsyncEvent event;
    event.set();
    return event;
}

// Takes its arguments by value and shares ownership of the store, so the write does not depend on
// the detector still being there.
QCoro::Task<> storePreference(std::shared_ptr<PreferencesStore> preferences, QString key, QString value)
{
    try {
        co_await preferences->prefsSetString(key, value);
    } catch (...) {
        // The cache is a convenience; the next detection writes it again.
        logCaught(QStringLiteral("Storing the public-address cache"));
    }
}

}  // namespace

PublicIpDetector::PublicIpDetector(std::function<bool()> tunnelUp, QObject *parent)
    : QObject(parent), m_tunnelUp(std::move(tunnelUp))
{
    restoreIpMetaCache();
}

PublicIpDetector::~PublicIpDetector() = default;

// Null until the locator has the store ready; both users then go without the stored cache.
std::shared_ptr<PreferencesStore> PublicIpDetector::preferences() const
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<PreferencesStore>() ? locator.get<PreferencesStore>() : nullptr;
}

// The type is checked first because a missing key yields an invalid QVariant and an unconverted
// date a number; both count as stale. With the 24-hour limit, an entry 86,399,999 ms old is fresh
// and one of 86,400,000 ms is not.
bool PublicIpDetector::fresh(const QVariant &at) const
{
    if (!at.canConvert<QDateTime>() || at.typeId() != QMetaType::QDateTime)
        return false;
    const QDateTime when = at.toDateTime();
    return when.isValid() && when.msecsTo(now()) < std::chrono::milliseconds(kCacheFreshness).count();
}

QString PublicIpDetector::publicCountry() const
{
    if (!m_country.isEmpty())
        return m_country;
    // Falls back to the cache entry of the current address, or of the last remembered one,
    // whatever its age. After a start this gives the restored country before any detection has
    // run.
    return m_ipMetaCache.value(effectiveIp()).value(kCountry).toString();
}

// --- Detection ---

QCoro::Task<> PublicIpDetector::detectPublicIp(bool retry, std::optional<std::chrono::milliseconds> timeout)
{
    QPointer<PublicIpDetector> self(this);
    auto [country, ip] = co_await publicIpPipeline(timeout);
    for (int attempt = 1; retry && attempt <= kRetries && ip.isEmpty(); ++attempt) {
        co_await QCoro::sleepFor(m_retryStep * attempt);
        // The tunnel may have come up during the wait, and an address seen through it would not be
        // this machine's own.
        if (!self || m_tunnelUp())
            co_return;
        std::tie(country, ip) = co_await publicIpPipeline(timeout);
        if (!self)
            co_return;
    }
    if (!self)
        co_return;
    // Must come before m_country is set. The task runs at once up to its first suspension, and for
    // a new address it calls clearPublicInfo(), which would wipe a country assigned earlier. The
    // provider lookup continues on its own, so detection does not wait for it.
    if (!ip.isEmpty())
        detach(updatePublicIp(ip));
    // Checked again because the lookups take time; a country found for the untunnelled address is
    // not published once the tunnel is up.
    if (!country.isEmpty() && !m_tunnelUp()) {
        m_country = country;
        LocaleModel::instance().setDetectedCountry(country);
    }
}

QCoro::Task<std::pair<QString, QString>> PublicIpDetector::publicIpPipeline(
    std::optional<std::chrono::milliseconds> timeout)
{
    QPointer<PublicIpDetector> self(this);
    const auto [stunAddress, stunHost] = co_await stunQueryAll();
    if (!self)
        co_return std::pair<QString, QString>();
    QString ip = stunAddress;
    // The echo service is asked only when no STUN server gave a usable address.
    if (ip.isEmpty())
        ip = co_await lookupIpEcho(timeout);
    if (!self)
        co_return std::pair<QString, QString>();
    if (!ip.isEmpty()) {
        m_ipSource = stunAddress.isEmpty() ? QStringLiteral("ipify") : QStringLiteral("stun:") + stunHost;
        m_ipSourceAt = now();
        const QString country = co_await lookupCountryByIp(ip, timeout);
        if (!country.isEmpty())
            {
            const std::pair<QString, QString> found(country, ip);
            co_return found;
        }
        if (!self)
            co_return std::pair<QString, QString>();
    }
    // Reached when no address was found or its country stayed unknown. The summary can supply
    // both, but an address already found by STUN or echo is kept and only the country is taken
    // from it.
    const IpAndCountry summary = co_await fetchIpAndCountry(timeout);
    if (!self)
        co_return std::pair<QString, QString>();
    // Stored under the address the summary itself reports, and only when both halves are present,
    // so the cache gets no country without an address.
    if (!summary.ip.isEmpty() && !summary.country.isEmpty())
        storeCountryResult(summary.ip, summary.country, QStringLiteral("ipinfo"));
    if (ip.isEmpty()) {
        if (!summary.ip.isEmpty()) {
            m_ipSource = QStringLiteral("ipinfo");
            m_ipSourceAt = now();
        }
        ip = summary.ip;
    }
    const std::pair<QString, QString> found(summary.country, ip);
    co_return found;
}

QCoro::Task<std::pair<QString, QString>> PublicIpDetector::stunQueryAll()
{
    // The detector may go (with its controller) while a query waits: nothing of it is read after that.
    QPointer<PublicIpDetector> self(this);
    // Servers are tried one after another in list order, and the first usable address ends the
    // search. An answer that does not parse as an IP address counts as none, so the next server is
    // tried.
    for (const StunServer &server : stunServers()) {
        StunClient client(server.host, server.port);
        if (m_stunBaseTimeout)
            client.setBaseTimeout(*m_stunBaseTimeout);
        const std::optional<StunResult> result = co_await client.query();
        if (!self)
            co_return std::pair<QString, QString>();
        if (result) {
            const QString address = normalisedIp(result->text());
            if (!address.isEmpty())
                {
                const std::pair<QString, QString> found(address, server.host);
                co_return found;
            }
        }
    }
    co_return std::pair<QString, QString>();
}

QCoro::Task<QString> PublicIpDetector::lookupCountryByIp(QString ip, std::optional<std::chrono::milliseconds> timeout)
{
    // An empty cached country is treated like a miss and leads to a request.
    if (const std::optional<QString> cached = cachedCountry(ip); cached && !cached->isEmpty())
        co_return *cached;
    QPointer<PublicIpDetector> self(this);
    const QString answer = co_await fetchCountryOfIp(ip, timeout);
    if (self && !answer.isEmpty())
        storeCountryResult(ip, answer, QStringLiteral("geojs"));
    co_return answer;
}

QCoro::Task<> PublicIpDetector::refreshPublicCountry(std::optional<std::chrono::milliseconds> timeout)
{
    if (m_tunnelUp())
        co_return;
    if (!m_pendingIpDetection)
        startDetection(false, timeout, std::chrono::milliseconds(0));
    // Waits on a copy, because runDetection() empties the member before it sets the event.
    const AsyncEvent pending = *m_pendingIpDetection;
    co_await pending;
}

void PublicIpDetector::schedulePublicIpDetection()
{
    if (m_tunnelUp() || m_pendingIpDetection)
        return;
    startDetection(true, std::nullopt, kScheduleDelay);
}

void PublicIpDetector::startDetection(bool retry, std::optional<std::chrono::milliseconds> timeout,
                                      std::chrono::milliseconds delay)
{
    AsyncEvent done;
    // Stored before the task starts, since the task runs at once until it first suspends and
    // clears this member when it ends. Callers arriving from now on join this run.
    m_pendingIpDetection = done;
    detach(runDetection(done, retry, timeout, delay));
}

QCoro::Task<> PublicIpDetector::runDetection(AsyncEvent done, bool retry,
                                             std::optional<std::chrono::milliseconds> timeout,
                                             std::chrono::milliseconds delay)
{
    QPointer<PublicIpDetector> self(this);
    try {
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        // Only a delayed run asks about the tunnel again: if it came up one second into the
        // two-second delay, the detection is dropped. An undelayed run starts right after its
        // caller's own check.
        if (self && !(delay.count() > 0 && m_tunnelUp()))
            co_await detectPublicIp(retry, timeout);
    } catch (...) {
        // Detection reports its own failures; nothing leaves it.
        logCaught(QStringLiteral("Detecting the public address"));
    }
    // Cleared before the event is set, so a resumed waiter that wants another detection can start
    // one instead of joining the finished one. The event is set even when the detector is gone;
    // otherwise its waiters would hang.
    if (self)
        m_pendingIpDetection.reset();
    done.set();
}

// --- Provider ---

QCoro::Task<> PublicIpDetector::updatePublicIp(QString ip)
{
    if (m_tunnelUp() || ip.isEmpty())
        co_return;
    QPointer<PublicIpDetector> self(this);
    // A new address drops the old one's provider, country and pending event. The save is needed
    // here because storeCountryResult() saves the entry of m_publicIp, which during the pipeline
    // was still the previous address or empty.
    if (ip != m_publicIp) {
        clearPublicInfo();
        saveIpMetaCache(ip);
    }
    m_publicIp = ip;
    // An event is left here only for an unchanged address, as clearPublicInfo() has dropped any
    // other. After the wait, the entry written by that lookup can answer this call from the cache,
    // without a second request.
    if (m_pendingIspLookup) {
        const AsyncEvent pending = *m_pendingIspLookup;
        co_await pending;
        if (!self)
            co_return;
    }
    const QVariantMap entry = m_ipMetaCache.value(ip);
    // Reading the flag also clears it, so a restored entry is passed over once: the first provider
    // lookup after a start goes to the network even if the entry is an hour old.
    const bool skipCache = std::exchange(m_skipIspCacheOnce, false);
    if (!skipCache && fresh(entry.value(kIspAt)) && entry.contains(kIsp)) {
        m_isp = entry.value(kIsp).toString();
        m_ispKeyword = entry.value(kIspKeyword).toString();
        m_ispSource = QStringLiteral("cache");
        m_ispSourceAt = entry.value(kIspAt).toDateTime();
        rememberPublicInfo();
        m_pendingIspLookup = completedEvent();
        co_return;
    }
    AsyncEvent lookup;
    // Published before the lookup starts, so awaitPublicIpAndIsp() can find it as soon as this
    // call returns or suspends.
    m_pendingIspLookup = lookup;
    // The lambda captures nothing and takes everything as parameters, which are copied into the
    // coroutine's frame. Captures would live in the closure, which ends with this function while
    // the lookup may still be running.
    auto run = [](QPointer<PublicIpDetector> detector, QString address, AsyncEvent finished) -> QCoro::Task<> {
        if (detector)
            co_await detector->fetchIsp(address);
        finished.set();
    };
    detach(run(self, ip, lookup));
    QVariantMap metadata;
    metadata.insert(QStringLiteral("ip"), m_publicIp);
    QVariantMap attributes;
    attributes.insert(QStringLiteral("ip_metadata"), metadata);
    mergeLogAttributes(attributes);
}

QCoro::Task<> PublicIpDetector::fetchIsp(QString ip)
{
    QPointer<PublicIpDetector> self(this);
    try {
        auto &locator = ServiceLocator::instance();
        if (!locator.isReady<ApiClient>())
            co_return;
        std::shared_ptr<ApiClient> client = locator.get<ApiClient>();
        const QJsonObject answer = co_await lookupIsp(*client, ip);
        if (!self)
            co_return;
        // The reference into the hash is used without a suspension in between; an insertion during
        // a co_await could move the entry and leave it dangling.
        QVariantMap &entry = m_ipMetaCache[ip];
        // Going through QVariant turns a numeric field into text, where QJsonValue::toString()
        // would give an empty one.
        entry.insert(kIsp, answer.value(kIsp).toVariant().toString());
        entry.insert(kIspKeyword, answer.value(kIspKeyword).toVariant().toString());
        entry.insert(kIspAt, now());
        // A slow answer may belong to an address that has since been replaced. It stays in the
        // memory cache under its own address but does not touch the current provider.
        if (ip == m_publicIp) {
            m_isp = entry.value(kIsp).toString();
            m_ispKeyword = entry.value(kIspKeyword).toString();
            m_ispSource = QStringLiteral("net");
            m_ispSourceAt = entry.value(kIspAt).toDateTime();
            rememberPublicInfo();
            saveIpMetaCache(m_publicIp);
        }
    } catch (...) {
        // The provider stays unknown until the next address.
        logCaught(QStringLiteral("Fetching the provider of the public address"));
    }
}

QCoro::Task<> PublicIpDetector::awaitPublicIpAndIsp()
{
    QPointer<PublicIpDetector> self(this);
    if (m_pendingIpDetection) {
        const AsyncEvent pending = *m_pendingIpDetection;
        co_await pending;
        if (!self)
            co_return;
    }
    // Started even when the provider is known, so that a stale entry is renewed. It runs up to its
    // first suspension before the next check, which therefore sees the event it sets.
    if (!m_publicIp.isEmpty())
        detach(updatePublicIp(m_publicIp));
    if (m_pendingIspLookup) {
        const AsyncEvent pending = *m_pendingIspLookup;
        co_await pending;
    } else if (m_isp.isEmpty() && m_publicIp.isEmpty()) {
        co_await refreshPublicCountry();
        if (self && m_pendingIspLookup) {
            const AsyncEvent pending = *m_pendingIspLookup;
            co_await pending;
        }
    }
}

// Leaves the m_last values alone, and does not cancel a running lookup: dropping the event only
// keeps new callers from waiting on it.
void PublicIpDetector::clearPublicInfo()
{
    m_publicIp.clear();
    m_isp.clear();
    m_ispKeyword.clear();
    m_country.clear();
    m_pendingIspLookup.reset();
}

// Called once the provider is known, so the three remembered values describe the same address.
void PublicIpDetector::rememberPublicInfo()
{
    if (m_publicIp.isEmpty())
        return;
    m_lastIp = m_publicIp;
    m_lastIsp = m_isp;
    m_lastIspKeyword = m_ispKeyword;
}

// --- Cache ---

std::optional<QString> PublicIpDetector::cachedCountry(const QString &ip)
{
    // Consumed by the first call after a restore, whichever address it asks about, so that country
    // is looked up anew.
    if (std::exchange(m_skipCountryCacheOnce, false))
        return std::nullopt;
    const QVariantMap entry = m_ipMetaCache.value(ip);
    if (!fresh(entry.value(kCountryAt)))
        return std::nullopt;
    const QString source = entry.value(kCountrySource).toString();
    // Keeps the origin visible: a country first stored from "geojs" is later reported as
    // "cache:geojs".
    m_countrySource = source.isEmpty() ? QStringLiteral("cache") : QStringLiteral("cache:") + source;
    m_countrySourceAt = entry.value(kCountryAt).toDateTime();
    if (!entry.contains(kCountry))
        return std::nullopt;
    return entry.value(kCountry).toString();
}

void PublicIpDetector::storeCountryResult(const QString &ip, const QString &country, const QString &source)
{
    QVariantMap &entry = m_ipMetaCache[ip];
    entry.insert(kCountry, country);
    entry.insert(kCountryAt, now());
    entry.insert(kCountrySource, source);
    m_countrySource = source;
    m_countrySourceAt = entry.value(kCountryAt).toDateTime();
    saveIpMetaCache(m_publicIp);
}

void PublicIpDetector::saveIpMetaCache(const QString &forIp)
{
    // The contains() test also keeps the lookup with [] below from inserting an empty entry.
    if (forIp.isEmpty() || !m_ipMetaCache.contains(forIp))
        return;
    std::shared_ptr<PreferencesStore> store = preferences();
    if (!store)
        return;
    QJsonObject entry;
    const QVariantMap &values = m_ipMetaCache[forIp];
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Dates become numbers because fromVariant() would write them as text, which
        // integralMillis() rejects when the cache is restored.
        if (it.value().typeId() == QMetaType::QDateTime)
            entry.insert(it.key(), it.value().toDateTime().toMSecsSinceEpoch());
        else
            entry.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }
    // Replaces the whole stored cache, so the entries of earlier addresses last only as long as
    // this object.
    const QJsonObject cache{{forIp, entry}};
    detach(storePreference(store, kIpMetaCacheKey,
                           QString::fromUtf8(QJsonDocument(cache).toJson(QJsonDocument::Compact))));
}

// The stored cache holds the entry of one address; its dates are milliseconds since the epoch.
void PublicIpDetector::restoreIpMetaCache()
{
    std::optional<QString> stored;
    if (std::shared_ptr<PreferencesStore> store = preferences()) {
        try {
            stored = store->prefsGetString(kIpMetaCacheKey);
        } catch (...) {
            logCaught(QStringLiteral("Restoring the public-address cache"));
        }
    }
    if (!stored)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject cache = document.object();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject object = it.value().toObject();
        QVariantMap entry = object.toVariantMap();
        for (const QString &dateKey : {kCountryAt, kIspAt}) {
            if (auto millis = integralMillis(object.value(dateKey)))
                entry.insert(dateKey, QDateTime::fromMSecsSinceEpoch(*millis, Qt::UTC));
        }
        // The restored address becomes the remembered one, not m_publicIp, so the effective values
        // are available while the current address still counts as unknown.
        m_ipMetaCache.insert(it.key(), entry);
        m_lastIp = it.key();
        m_lastIsp = object.value(kIsp).toString();
        m_lastIspKeyword = object.value(kIspKeyword).toString();
        m_skipIspCacheOnce = true;
        m_skipCountryCacheOnce = true;
    }
}

}  // namespace mirrow::app
