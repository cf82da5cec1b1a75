// What a reply or a failed exchange becomes: the envelope, its error code and message, and the records a
// failure leaves in analytics and the remote log.
#include "api_client.h"
#include "core/analytics/analytics_service.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/logs/caught.h"
#include "core/logs/log_shipping_agent.h"
#include "core/logs/redaction.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "hosts/host_registry.h"
#include "transport_errors.h"

namespace mirrow::app {
namespace {

// The first time-out of the run moves the app to the fastest custom-transport host, once.
void switchHostAfterFirstTimeout()
{
    // The seen flag lives in the HostRegistry singleton, so later time-outs return here at once,
    // whichever client meets them.
    auto &hosts = HostRegistry::instance();
    if (hosts.timeoutSeen())
        return;
    // Set before a host is looked for: a first time-out that finds no fastest host, or an empty
    // one, still uses up the single switch and leaves the base URL as it is.
    hosts.setTimeoutSeen();
    if (auto host = hosts.fastestTcpHost(); host && !host->isEmpty())
        hosts.setBaseUrl(*host);
}

}  // namespace

bool ApiClient::mayReceive(const QString &base) const
{
    if (HostRegistry::instance().knownHosts().contains(base))
        return true;
    // The administrator's own host, only while the service has confirmed the role in this run.
    const std::optional<QString> manual = manualHost();
    // The comparison is on exact text, so a base that differs from the manual host in letter case
    // or a trailing slash is refused. Without a manual host the answer is false.
    return manual && *manual == base;
}

ReplyEnvelope ApiClient::malformedRequestEnvelope(std::exception_ptr failure, const QString &text) const
{
    // Both "raw" and "reason" get the redacted form; the unredacted text goes no further than this
    // line.
    const QString safeText = redactSecrets(text);
    QJsonObject error{{QStringLiteral("raw"), safeText},
                      {QStringLiteral("reason"), safeText},
                      {QStringLiteral("message"), translate(QStringLiteral("error_9500"))},
                      {QStringLiteral("error_code"), QStringLiteral("error_9500")}};
    return ReplyEnvelope::failure(QJsonObject{{QStringLiteral("error"), error}}, std::nullopt, std::move(failure));
}

void ApiClient::recheckConfigMark(const QJsonObject &reply)
{
    // A reply without "last_modified" yields an undefined value, whose toObject() is empty, so the
    // check below then stops before any refresh.
    const QJsonValue lastModified = reply.value(QLatin1String("last_modified"));
    // The new marks go in first, because both needsRefresh questions below must be answered
    // against what this reply announced.
    m_marks.applyLastModified(lastModified);
    const QString config = QStringLiteral("config");
    // Goes on only when the reply names config itself and config has a fetch time for the current
    // language.
    if (!lastModified.toObject().contains(config) || !m_marks.hasFetchTime(AppIdentity::lang(), config))
        return;
    if (m_marks.needsRefresh(config)) {
        if (m_configRefresher)
            m_configRefresher();
        return;
    }
    // Asks a second time with freshWithoutMark off. The fetch mark is renewed only when both
    // answers are no; a yes here leaves the marks as they stand and starts no refresh.
    NeedsRefreshOptions withoutMark;
    withoutMark.freshWithoutMark = false;
    if (!m_marks.needsRefresh(config, withoutMark))
        m_marks.markFetched(config);
}

ReplyEnvelope ApiClient::finishReply(const std::optional<QJsonObject> &reply, const std::optional<HttpReplyInfo> &http)
{
    // The base was checked before the request went out: a reply the service sent is never thrown away.
    if (reply) {
        try {
            recheckConfigMark(*reply);
        } catch (...) {
            // Marks are advisory; the envelope is built all the same.
            logCaught(QStringLiteral("Marking a reply's freshness"));
        }
    }
    // Tested before the status, so a reply with an "error" key is a failure even at HTTP 200. The
    // key's presence decides, whatever its value.
    if (reply && reply->contains(QLatin1String("error")))
        return ReplyEnvelope::failure(*reply, http);
    // Over HTTP the status alone decides, so a 204 without a body succeeds with empty data. The
    // custom transport has no status, so there a reply must exist.
    if ((http && http->status < 400) || (!http && reply)) {
        const QJsonObject map = reply.value_or(QJsonObject());
        if (map.contains(QLatin1String("data")))
            return ReplyEnvelope::success(map);
        // Callers find the payload under "data" either way: {"a": 1} becomes {"data": {"a": 1}},
        // while a map that already has "data" passes unchanged above.
        return ReplyEnvelope::success(QJsonObject{{QStringLiteral("data"), map}});
    }
    // Two cases arrive here: an HTTP status of 400 or more without an "error" key, and no reply
    // with no HTTP information, which counts as 500.
    const int status = http ? http->status : 500;
    const QString phrase = http && !http->reasonPhrase.isEmpty() ? http->reasonPhrase : QString();
    const Placeholders placeholders{{QStringLiteral("code"), QString::number(status)},
                                    {QStringLiteral("phrase"), phrase.isEmpty() ? QStringLiteral("N/A") : phrase}};
    // For 502 with the phrase "Bad Gateway" the map holds code 502 and that phrase as reason. With
    // an empty phrase the reason is "Unknown error", while the placeholder for the message is
    // "N/A".
    QJsonObject error{
        {QStringLiteral("code"), status},
        {QStringLiteral("reason"), phrase.isEmpty() ? QStringLiteral("Unknown error") : phrase},
        {QStringLiteral("message"),
         translateFirst({QStringLiteral("error_503_with_code"), QStringLiteral("error_503")}, std::nullopt, placeholders)},
    };
    // The reply's own fields go in last and replace the defaults: a 404 with {"message": "x"}
    // keeps code 404 and the phrase, but its message becomes "x".
    if (reply)
        for (auto it = reply->begin(); it != reply->end(); ++it)
            error.insert(it.key(), it.value());
    return ReplyEnvelope::failure(QJsonObject{{QStringLiteral("error"), error}}, http);
}

ReplyEnvelope ApiClient::mapTransportError(std::exception_ptr failure, const QUrl &url)
{
    // The failure is described once, and the analytics events, the envelope and the remote record
    // below all take their texts from this report.
    const TransportErrorReport report = describeTransportError(failure, url);
    if (report.facts.kind == FailureFacts::Kind::RequestTimeout)
        switchHostAfterFirstTimeout();

    // The report's code has no prefix: "123" would give "error_123", the same form as the
    // translation key built below.
    const QString eventCode = QStringLiteral("error_") + report.code;
    // A link check has its own event, which carries the host but not the URL text; other paths are
    // logged as API errors with both.
    if (url.path() == QLatin1String("/light/link"))
        logAnalyticsEvent(QStringLiteral("invalid_domain"), {{QStringLiteral("host"), report.hostText},
                                                              {QStringLiteral("reason"), report.reason},
                                                              {QStringLiteral("type"), report.type},
                                                              {QStringLiteral("code"), eventCode}});
    else
        logAnalyticsEvent(QStringLiteral("error_app_api"), {{QStringLiteral("url"), report.urlText},
                                                             {QStringLiteral("host"), report.hostText},
                                                             {QStringLiteral("reason"), report.reason},
                                                             {QStringLiteral("type"), report.type},
                                                             {QStringLiteral("code"), eventCode}});

    // The failure's own text carries the URL, and with it a GET's query (token, password, sign): only its
    // scrubbed form reaches the user, the log or an analytics record.
    const Placeholders placeholders{{QStringLiteral("code"), report.code}, {QStringLiteral("phrase"), report.safeText}};
    QJsonObject error{
        {QStringLiteral("raw"), report.safeText},
        {QStringLiteral("reason"), report.safeText},
        {QStringLiteral("message"),
         translateFirst({QStringLiteral("error_") + report.code, QStringLiteral("error_503_with_code")}, std::nullopt,
                        placeholders)},
        {QStringLiteral("error_code"), report.code},
    };
    // This switch governs only the remote-log record; the analytics call above and the envelope
    // below do not depend on it.
    if (isLogEventOn(QStringLiteral("api_error"))) {
        QVariantMap record{{QStringLiteral("reason"), report.safeText},
                           {QStringLiteral("url"), report.urlText},
                           {QStringLiteral("message"),
                            QStringLiteral("Error: API failed with url: ") + report.hostText + report.urlText}};
        sendRemoteLog(std::move(record));
    }
    // There is no HTTP reply to attach, so the envelope carries the exception itself beside the
    // error map.
    return ReplyEnvelope::failure(QJsonObject{{QStringLiteral("error"), error}}, std::nullopt, std::move(failure));
}

}  // namespace mirrow::app
