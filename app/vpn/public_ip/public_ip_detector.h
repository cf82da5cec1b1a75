#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "async/async_result.h"

namespace mirrow::app {

class PreferencesStore;

// This machine's public address, its provider (ISP) and its country, found while the tunnel is down: STUN
// first, then an address-echo service, a country-by-address service and a JSON summary service; the
// provider comes from the service's ISP lookup. What was found for the last address is kept for a day in
// the preference "ip_meta_cache", so the node tests have values before any detection runs. Everything runs
// on the UI thread; two single-flight futures make concurrent callers share one detection and one lookup.
class PublicIpDetector : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::hours kCacheFreshness{24};
    static constexpr std::chrono::seconds kScheduleDelay{2};
    static constexpr std::chrono::seconds kRetryStep{2};
    static constexpr int kRetries = 3;

    // Reads the stored cache at once. `tunnelUp` tells whether the tunnel is up right now.
    explicit PublicIpDetector(std::function<bool()> tunnelUp, QObject *parent = nullptr);
    ~PublicIpDetector() override;

    // --- Operations ---
    // Finds address and country; with `retry`, tries 3 more times (2, 4, 6 s apart) while no address came.
    QCoro::Task<> detectPublicIp(bool retry, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // (country, ip) of one run through the sources.
    QCoro::Task<std::pair<QString, QString>> publicIpPipeline(std::optional<std::chrono::milliseconds> timeout);
    // One detection at a time, without retries; shares the one already running.
    QCoro::Task<> refreshPublicCountry(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // A detection with retries 2 s from now, unless one runs or the tunnel is up.
    void schedulePublicIpDetection();
    // Completes when the address and its provider are known or their lookups have ended.
    QCoro::Task<> awaitPublicIpAndIsp();
    QCoro::Task<> updatePublicIp(QString ip);
    QCoro::Task<> fetchIsp(QString ip);

    // The country of `ip` from the cache (fresh entries only) or the country service.
    QCoro::Task<QString> lookupCountryByIp(QString ip, std::optional<std::chrono::milliseconds> timeout);
    // The address and the server that gave it; two empty texts when no server answered.
    QCoro::Task<std::pair<QString, QString>> stunQueryAll();

    // --- Values ---
    QString effectiveIp() const { return m_publicIp.isEmpty() ? m_lastIp : m_publicIp; }
    QString effectiveIsp() const { return m_publicIp.isEmpty() ? m_lastIsp : m_isp; }
    QString effectiveIspKeyword() const { return m_publicIp.isEmpty() ? m_lastIspKeyword : m_ispKeyword; }
    // The country of the effective address as last found (or cached); empty while unknown.
    QString publicCountry() const;

    const QString &publicIp() const { return m_publicIp; }
    const QString &isp() const { return m_isp; }
    const QString &ispKeyword() const { return m_ispKeyword; }
    const QString &ipSource() const { return m_ipSource; }
    const QString &ispSource() const { return m_ispSource; }
    const QString &countrySource() const { return m_countrySource; }
    const std::optional<QDateTime> &ipSourceAt() const { return m_ipSourceAt; }
    const std::optional<QDateTime> &ispSourceAt() const { return m_ispSourceAt; }
    const std::optional<QDateTime> &countrySourceAt() const { return m_countrySourceAt; }
    const QHash<QString, QVariantMap> &ipMetaCache() const { return m_ipMetaCache; }
    const QString &lastIp() const { return m_lastIp; }
    const QString &lastIsp() const { return m_lastIsp; }
    const QString &lastIspKeyword() const { return m_lastIspKeyword; }
    bool skipIspCacheOnce() const { return m_skipIspCacheOnce; }
    bool skipCountryCacheOnce() const { return m_skipCountryCacheOnce; }
    bool detectionPending() const { return m_pendingIpDetection.has_value(); }

    // Tests move time and shorten the retry waits.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setRetryStep(std::chrono::milliseconds step) { m_retryStep = step; }
    void setStunBaseTimeout(std::chrono::milliseconds timeout) { m_stunBaseTimeout = timeout; }

private:
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }
    bool fresh(const QVariant &at) const;
    void startDetection(bool retry, std::optional<std::chrono::milliseconds> timeout,
                        std::chrono::milliseconds delay);
    QCoro::Task<> runDetection(AsyncEvent done, bool retry, std::optional<std::chrono::milliseconds> timeout,
                               std::chrono::milliseconds delay);
    void clearPublicInfo();
    void rememberPublicInfo();
    std::optional<QString> cachedCountry(const QString &ip);
    void storeCountryResult(const QString &ip, const QString &country, const QString &source);
    void saveIpMetaCache(const QString &forIp);
    void restoreIpMetaCache();
    std::shared_ptr<PreferencesStore> preferences() const;

    std::function<bool()> m_tunnelUp;
    Clock m_clock;
    std::chrono::milliseconds m_retryStep = kRetryStep;
    std::optional<std::chrono::milliseconds> m_stunBaseTimeout;
    QString m_publicIp;
    QString m_isp;
    QString m_ispKeyword;
    QString m_country;
    QString m_ipSource;
    QString m_ispSource;
    QString m_countrySource;
    std::optional<QDateTime> m_ipSourceAt;
    std::optional<QDateTime> m_ispSourceAt;
    std::optional<QDateTime> m_countrySourceAt;
    bool m_skipIspCacheOnce = false;
    bool m_skipCountryCacheOnce = false;
    QString m_lastIp;
    QString m_lastIsp;
    QString m_lastIspKeyword;
    QHash<QString, QVariantMap> m_ipMetaCache;
    std::optional<AsyncEvent> m_pendingIpDetection;
    std::optional<AsyncEvent> m_pendingIspLookup;
};

}  // namespace mirrow::app
