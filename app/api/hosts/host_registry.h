#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <utility>

namespace mirrow::app {

// The last health probe of one API host.
struct HostStatus {
    QDateTime start;
    qint64 duration = 0;  // milliseconds from start to the answer; 0 until it answers
    int status = 0;       // 0 pending, 1 healthy, -1 failed
    QString protocol;     // "zpq" for a custom-transport host, else "http"

    QVariantMap toMap() const;
};

// Which API host requests go to, which hosts are known, and how each answered its last probe. Global state
// of one execution context (each context has its own).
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

    const QStringList &knownHosts();
    void setKnownHosts(QStringList hosts);
    void addKnownHost(const QString &host);

    const QList<std::pair<QString, HostStatus>> &hostStatus() const { return m_hostStatus; }
    // Replaces the host's entry in place, or appends one.
    void setHostStatus(const QString &host, const HostStatus &status);
    // The known healthy custom-transport host with the shortest answer time.
    std::optional<QString> fastestTcpHost();

    bool hostConfirmed() const { return m_hostConfirmed; }
    void setHostConfirmed(bool confirmed) { m_hostConfirmed = confirmed; }
    bool baseUrlKnown() const { return m_baseUrlKnown; }
    void setBaseUrlKnown(bool known) { m_baseUrlKnown = known; }
    bool timeoutSeen() const { return m_timeoutSeen; }
    void setTimeoutSeen() { m_timeoutSeen = true; }

    // The base URL the deployment sets for its API: the environment variable MIRROW_FAKE_SERVICE_URL (the
    // demo's local service), else the deployment setting "api/base_url"; empty when neither does.
    static QString configuredBaseUrl();

    // Forgets everything (tests).
    void reset();

private:
    void ensureInitialized();

    bool m_initialized = false;
    QString m_baseUrl;
    std::optional<QString> m_apiMode;
    QStringList m_knownHosts;
    QList<std::pair<QString, HostStatus>> m_hostStatus;
    bool m_hostConfirmed = false;
    bool m_baseUrlKnown = false;
    bool m_timeoutSeen = false;
};

// The transport mode for a base URL: the API version when the URL is empty; "zpq" when it does not begin
// with "http"; else the API version.
QString apiModeFor(const QString &baseUrl);

}  // namespace mirrow::app
