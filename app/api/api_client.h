#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "freshness_marks.h"
#include "http_exchange.h"
#include "http_transport.h"
#include "reply_envelope.h"
#include "request_options.h"

namespace mirrow::app {

struct PreparedRequest;

// The one client of the service's API in an execution context. Every request goes through sendRequest,
// which picks the transport (HTTP POST with a JSON body, HTTP GET with a query, or the custom message
// transport), adds the common and launch-parameter fields, signs, sends and turns the outcome into a
// ReplyEnvelope; a transport fault never raises. It also keeps the freshness marks of cached sections.
class ApiClient : public std::enable_shared_from_this<ApiClient> {
public:
    ApiClient();
    ~ApiClient();
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    // Sets the fields that requests read (freshness tables, in-flight marks) to their start values.
    void initFields();

    // --- Requests ---------------------------------------------------------------------------------------
    QCoro::Task<ReplyEnvelope> sendRequest(QString path, RequestOptions options = {});
    QCoro::Task<ReplyEnvelope> sendPostRequest(QString path, RequestOptions options);
    QCoro::Task<ReplyEnvelope> sendGetRequest(QString path, GetOptions options);
    QCoro::Task<ReplyEnvelope> sendZpqRequest(QString path, RequestOptions options);

    // The legacy path when the mode is "1", else the current one; the other when the chosen one is empty.
    QString selectApiPath(const QString &currentPath, const QString &legacyPath,
                          const std::optional<QString> &mode = std::nullopt) const;
    QString apiModeFor(const std::optional<QString> &baseUrl = std::nullopt) const;

    // The service's health ping on a host, as its envelope.
    QCoro::Task<ReplyEnvelope> pingReply(QString baseUrl, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // The service's health reply from a host; raises ApiException for an error or an "ok": "fail" answer.
    QCoro::Task<QJsonObject> pingHost(QString baseUrl,
                                      std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Adds ISRG Root X2 to the app's TLS configuration.
    static void trustExtraRootCertificate();

    // --- Replies ----------------------------------------------------------------------------------------
    // The envelope of a reply map (none for an empty body) and its HTTP reply (none for the custom transport).
    ReplyEnvelope finishReply(const std::optional<QJsonObject> &reply, const std::optional<HttpReplyInfo> &http);
    // The failure envelope of a failed exchange; logs the analytics event and the remote-log record.
    ReplyEnvelope mapTransportError(std::exception_ptr failure, const QUrl &url);

    // --- Freshness marks --------------------------------------------------------------------------------
    bool needsRefresh(const QString &section, const NeedsRefreshOptions &options = {}) const
    {
        return m_marks.needsRefresh(section, options);
    }
    void markFetched(const QString &section, const MarkFetchedOptions &options = {})
    {
        m_marks.markFetched(section, options);
    }
    void applyLastModified(const QJsonValue &value, bool clearFirst = false)
    {
        m_marks.applyLastModified(value, clearFirst);
    }
    void clearApiCaches() { m_marks.clear(); }
    FreshnessMarks &marks() { return m_marks; }
    const FreshnessMarks &marks() const { return m_marks; }

    // --- Hooks of the services that build on the pipeline -------------------------------------------------
    // Starts the configuration refresh (with the server-mark rule) when a reply announces a newer one.
    void setConfigRefresher(std::function<void()> refresher) { m_configRefresher = std::move(refresher); }

private:
    // True when the base a request is about to go to may receive it: a known host or the admin's own.
    bool mayReceive(const QString &base) const;
    // Raises HostChangedError when a request would take the current host's or its own fields to a base that
    // may not receive them.
    void checkReceiver(bool withFields, const QString &base) const;
    // True when a request carries the current host's or the caller's own fields.
    static bool carriesFields(bool absoluteUrl, bool ownFields) { return !absoluteUrl || ownFields; }
    // Sends a built request over HTTP; one that carries fields goes only to a base that may receive them and
    // follows redirects only within its own origin.
    QCoro::Task<ReplyEnvelope> sendHttp(PreparedRequest prepared, HttpExchange exchange, bool withFields);
    // The envelope of a finished exchange: its reply, or the failure envelope of what went wrong.
    ReplyEnvelope settleExchange(std::optional<ReplyEnvelope> envelope, std::exception_ptr failure, const QUrl &url,
                                 const QString &preparedUrl);
    ReplyEnvelope malformedRequestEnvelope(std::exception_ptr failure, const QString &text) const;
    void recheckConfigMark(const QJsonObject &reply);

    FreshnessMarks m_marks;
    HttpTransport m_http;
    std::function<void()> m_configRefresher;
};

}  // namespace mirrow::app
