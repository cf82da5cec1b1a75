#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class SessionUser;
class TunnelState;
struct User;

// The last health probe of one API host.
struct HostStatus {
    QDateTime start;
    qint64 duration = 0;  // milliseconds from start to the answer; 0 until it answers
    int status = 0;       // 0 pending, 1 healthy, -1 failed
    QString protocol;     // "zpq" for a custom-transport host, else "http"

    QVariantMap toMap() const;
};

// How long probes and page fetches may take. The defaults are the product's; tests and benchmarks shorten
// them so that a black-holed host does not hold a run up for half a minute.
struct ProbeLimits {
    std::chrono::milliseconds step{30'000};  // a discovery step's probes
    std::chrono::milliseconds longest{60'000};  // no time-out given, or a host already confirmed
};

// Which API host requests go to, which hosts are known, how each answered its last probe, and which public
// pages carry host lists. Global state of one execution context (each context has its own).
class HostRegistry {
public:
    static HostRegistry &instance();

    // The current API base URL: a scheme ("https://" or "tcp://"), a host and an optional port; empty until
    // set. At first use it takes the deployment's configured base URL, when there is one.
    const QString &baseUrl();
    // The transport and API mode of `baseUrl` (`apiModeFor`); recomputed by setBaseUrl and on demand.
    const QString &apiMode();
    void recomputeApiMode();
    // Makes `host` the base URL; logs "chosen_domain" and sets the analytics default and log attribute.
    void setBaseUrl(const QString &host);

    // The working host list: a copy of the saved hosts taken at first use (plus the configured base URL).
    const QStringList &knownHosts();
    void setKnownHosts(QStringList hosts);
    void addKnownHost(const QString &host);
    // The persisted host list ("hostList").
    const QStringList &savedHosts() const { return m_savedHosts; }
    void setSavedHosts(QStringList hosts) { m_savedHosts = std::move(hosts); }
    // The working page list: a copy of the saved pages taken at first use.
    const QStringList &needlePages();
    void setNeedlePages(QStringList pages);
    // The persisted page list ("needleList").
    const QStringList &savedNeedlePages() const { return m_savedNeedlePages; }
    void setSavedNeedlePages(QStringList pages) { m_savedNeedlePages = std::move(pages); }
    // Writes "hostList" (the saved hosts after sortHostsByHealth) or "needleList"; not waited for.
    void persistHostList();
    void persistNeedleList();

    const QList<std::pair<QString, HostStatus>> &hostStatus() const { return m_hostStatus; }
    std::optional<HostStatus> hostStatusOf(const QString &host) const;
    // Replaces the host's entry in place, or appends one.
    void setHostStatus(const QString &host, const HostStatus &status);

    // `baseUrlKnown` = whether the known hosts hold `host` (default: the base URL); the analytics default
    // "test_hub" becomes none when they do, else the administrator's manual host.
    void noteTestHost(const std::optional<QString> &host = std::nullopt);
    // Healthy hosts first, then untested ones, then failed ones; among equal non-zero status the faster.
    QStringList &sortHostsByHealth(QStringList &hosts) const;
    // The known healthy host with the strictly smallest answer time; the custom-transport one for Tcp.
    std::optional<QString> fastestHealthyHost();
    std::optional<QString> fastestTcpHost();
    // The host web contents are loaded from: the fastest healthy HTTP host, known ones preferred; the last
    // answer while it is still known or while no host qualifies.
    std::optional<QString> webContentHost();

    bool hostConfirmed() const { return m_hostConfirmed; }
    void setHostConfirmed(bool confirmed) { m_hostConfirmed = confirmed; }
    bool baseUrlKnown() const { return m_baseUrlKnown; }
    void setBaseUrlKnown(bool known) { m_baseUrlKnown = known; }
    bool timeoutSeen() const { return m_timeoutSeen; }
    void setTimeoutSeen() { m_timeoutSeen = true; }
    // Start of the last discovery run that was not skipped; the time of its first use until one ran.
    QDateTime lastDiscoveryAt();
    void setLastDiscoveryAt(const QDateTime &at) { m_lastDiscoveryAt = at; }

    const ProbeLimits &limits() const { return m_limits; }
    void setLimits(ProbeLimits limits) { m_limits = limits; }
    // The probe time-out for a requested one: the requested one, else the longest; always the longest
    // while a host is confirmed.
    std::chrono::milliseconds probeTimeout(std::optional<std::chrono::milliseconds> requested) const;

    // The base URL the deployment sets for its API: the environment variable MIRROW_FAKE_SERVICE_URL (the
    // demo's local service), else the deployment setting "api/base_url"; empty when neither does.
    static QString configuredBaseUrl();

    // The tunnel of this context, which tells whether a probe's answer came through it; down until the
    // composition root hands the VPN controller in, and in a context without one.
    void setTunnel(std::weak_ptr<const TunnelState> tunnel) { m_tunnel = std::move(tunnel); }
    bool tunnelUp() const;

    // The session this context acts as (an administrator's saved host, the report's and the configuration
    // request's token); none until the composition root names the context's user model, and once that model
    // is gone.
    void setSession(const SessionUser *session);
    const std::optional<User> &sessionUser() const;

    // Forgets everything (tests).
    void reset();

private:
    void ensureInitialized();
    std::optional<QString> fastestOf(bool tcpOnly);

    bool m_initialized = false;
    bool m_knownInitialized = false;
    bool m_needlesInitialized = false;
    QString m_baseUrl;
    std::optional<QString> m_apiMode;
    QString m_configuredBase;
    QStringList m_knownHosts;
    QStringList m_savedHosts;
    QStringList m_needlePages;
    QStringList m_savedNeedlePages;
    QList<std::pair<QString, HostStatus>> m_hostStatus;
    std::optional<QDateTime> m_lastDiscoveryAt;
    std::optional<QString> m_webContentHostCache;
    bool m_hostConfirmed = false;
    bool m_baseUrlKnown = false;
    bool m_timeoutSeen = false;
    ProbeLimits m_limits;
    std::weak_ptr<const TunnelState> m_tunnel;
    const SessionUser *m_session = nullptr;
    std::weak_ptr<const void> m_sessionAlive;
};

// The transport mode for a base URL: the API version when the URL is empty; "zpq" when it does not begin
// with "http"; else the API version.
QString apiModeFor(const QString &baseUrl);

// The administrator's manual host (preference "host"); none when unset or the store is not ready.
std::optional<QString> manualHost();

// Reads the saved host and page lists ("hostList", "needleList") from secure storage, else from the
// preferences of the same keys; a non-empty list replaces the saved one. Never fails.
QCoro::Task<> loadSavedHostLists();

}  // namespace mirrow::app
