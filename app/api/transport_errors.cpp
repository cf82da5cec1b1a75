/*
 * Classifies a caught exception and builds the code and scrubbed texts that describe it. Both
 * describeTransportError and isConnectionError pass their exception pointer to describeFailure,
 * whose facts decide everything that follows: the code, the type name and whether a prefix is cut
 * from the reason. The constructors fix the message layouts which that cutting relies on, so
 * wording and parsing have to change together. Nothing is kept between calls.
 */
#include "transport_errors.h"

#include <QUrlQuery>

#include "core/logs/redaction.h"
#include "url_building.h"
#include "zpq/zpq_exception.h"

namespace mirrow::app {

// The ", uri=" before the URL is the exact text describeTransportError removes again once the URL
// has become "[URL]"; a different separator here would stay in the reason.
HttpClientError::HttpClientError(const QString &description, const QString &url)
    : std::runtime_error((QStringLiteral("ClientException: ") + description + QStringLiteral(", uri=") + url).toStdString()),
      m_description(description)
{
}

// A limit of 500 ms gives "TimeoutException after 500 ms: the request did not complete"; the first
// ": " ends the part that is cut from the reason.
RequestTimeoutError::RequestTimeoutError(std::chrono::milliseconds limit)
    : std::runtime_error("TimeoutException after " + std::to_string(limit.count()) + " ms: the request did not complete")
{
}

ReplyTooLargeError::ReplyTooLargeError(qint64 limitBytes)
    : std::runtime_error("ReplyTooLargeException: the reply body passed its limit of " + std::to_string(limitBytes) +
                         " bytes")
{
}

TlsError::TlsError(const QString &description)
    : std::runtime_error((QStringLiteral("HandshakeException: ") + description).toStdString())
{
}

NoHostError::NoHostError(const QString &url)
    : std::invalid_argument((QStringLiteral("Invalid argument(s): No host specified in URI ") + url).toStdString())
{
}

// describeFailure has no handler of its own for this class, so it lands in the std::exception one:
// kind Other, not reported, and its "FormatException: " prefix stays in the reason.
MalformedUrlError::MalformedUrlError(const QString &description)
    : std::invalid_argument((QStringLiteral("FormatException: ") + description).toStdString())
{
}

// Rethrows the exception so that the catch clauses can sort it by its dynamic type. The first
// matching handler wins, so the specific classes must stay above std::exception, which would
// otherwise take them all.
FailureFacts describeFailure(std::exception_ptr failure)
{
    FailureFacts facts;
    using Kind = FailureFacts::Kind;
    try {
        // Rethrowing a null pointer is undefined behaviour, so an empty failure skips it and gets
        // the "unknown failure" text, with the default kind Other and not reported.
        if (failure)
            std::rethrow_exception(failure);
        facts.text = QStringLiteral("unknown failure");
        facts.typeName = QStringLiteral("Exception");
    } catch (const HttpClientError &e) {
        facts = {Kind::HttpClient, QString::fromStdString(e.what()), QStringLiteral("ClientException"), {}, true};
    } catch (const RequestTimeoutError &e) {
        facts = {Kind::RequestTimeout, QString::fromStdString(e.what()), QStringLiteral("TimeoutException"), {}, true};
    } catch (const ReplyTooLargeError &e) {
        facts = {Kind::ReplyTooLarge, QString::fromStdString(e.what()), QStringLiteral("ReplyTooLargeException"), {}, true};
    } catch (const TlsError &e) {
        facts = {Kind::Tls, QString::fromStdString(e.what()), QStringLiteral("HandshakeException"), {}, true};
    } catch (const ZPQException &e) {
        // An exception without a code leaves zpqCode empty, which codeFor turns into "6000".
        facts = {Kind::CustomTransport, e.text(), QStringLiteral("ZPQException"), e.code().value_or(QString()), true};
    } catch (const HostChangedError &e) {
        facts = {Kind::Other, QString::fromStdString(e.what()), QStringLiteral("Exception"), {}, true};
    } catch (const NoHostError &e) {
        facts = {Kind::Other, QString::fromStdString(e.what()), QStringLiteral("ArgumentError"), {}, false};
    } catch (const std::exception &e) {
        facts = {Kind::Other, QString::fromStdString(e.what()), QStringLiteral("Exception"), {}, false};
    } catch (...) {
        facts = {Kind::Other, QStringLiteral("unknown failure"), QStringLiteral("Exception"), {}, false};
    }
    return facts;
}

namespace {

QString codeFor(const FailureFacts &facts)
{
    using Kind = FailureFacts::Kind;
    // Without a default label, the compiler can warn when a new Kind is not handled here.
    switch (facts.kind) {
    case Kind::HttpClient:
        return facts.text.toLower().contains(QLatin1String("timed out")) ? QStringLiteral("7408")
                                                                          : QStringLiteral("7400");
    case Kind::RequestTimeout:
        return QStringLiteral("9408");
    case Kind::Tls:
        return QStringLiteral("9502");
    case Kind::ReplyTooLarge:
        return QStringLiteral("9413");
    case Kind::CustomTransport:
        return facts.zpqCode.isEmpty() ? QStringLiteral("6000") : facts.zpqCode;
    case Kind::Other:
        break;
    }
    return QStringLiteral("9500");
}

// Of the query, just the cmd value is carried over, after redaction; other parameters are dropped.
// For "/api?cmd=list&id=5" the id never reaches the result.
QString pathWithCommand(const QUrl &url)
{
    QString text = url.path(QUrl::FullyEncoded);
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("cmd")))
        text += QStringLiteral("?cmd=") + redactSecrets(query.queryItemValue(QStringLiteral("cmd")));
    return text;
}

}  // namespace

TransportErrorReport describeTransportError(std::exception_ptr failure, const QUrl &url)
{
    TransportErrorReport report;
    report.facts = describeFailure(failure);
    report.code = codeFor(report.facts);
    report.hostText = url.scheme() + QStringLiteral("://") + url.host() + portSuffix(url);
    report.urlText = pathWithCommand(url);

    QString reason = report.facts.text;
    // The message may spell the URL percent-encoded or decoded, so both forms are replaced. An
    // empty form is skipped, since replacing an empty string would insert the marker throughout
    // the text. This must come before the host is replaced, or neither form would match any more.
    for (const QString &form : {url.toString(QUrl::FullyEncoded), url.toString()})
        if (!form.isEmpty())
            reason.replace(form, QStringLiteral("[URL]"));
    reason.remove(QStringLiteral(", uri=[URL]"));
    if (!url.host().isEmpty())
        reason.replace(url.host(), QStringLiteral("HOST"));
    reason = redactSecrets(reason);
    report.type = report.facts.typeName;
    const qsizetype colon = reason.indexOf(QLatin1String(": "));
    // "ClientException: Connection refused" becomes the reason "Connection refused". Failures that
    // are not reported, such as NoHostError, keep their whole text, and so does a message without
    // ": ", such as "Host changed".
    if (report.facts.reported && colon > 0) {
        const QString head = reason.left(colon);
        reason = reason.mid(colon + 2);
        QString lowered = head.toLower();
        const qsizetype first = lowered.indexOf(QLatin1String("exception"));
        // Takes out the first "exception" (9 letters), which is the kind's own. A second one means
        // that the head names another kind too: "ClientException with SocketException" is then
        // appended to the type, while plain "ClientException" is not.
        if (first >= 0)
            lowered.remove(first, 9);
        if (lowered.contains(QLatin1String("exception")))
            report.type += QStringLiteral(": ") + head;
    }
    report.reason = reason;
    // Starts from the original text rather than from the reason, so the prefix cut and the HOST
    // substitution do not apply here.
    report.safeText = redactSecrets(report.facts.text);
    return report;
}

// Request timeouts and TLS failures give false, as does a custom-transport failure without a code:
// its zpqCode is empty here, since "6000" is filled in by codeFor alone.
bool isConnectionError(std::exception_ptr failure)
{
    const FailureFacts facts = describeFailure(failure);
    if (facts.kind == FailureFacts::Kind::HttpClient)
        return true;
    if (facts.kind == FailureFacts::Kind::CustomTransport)
        return facts.zpqCode == QLatin1String("6001") || facts.zpqCode == QLatin1String("6002") ||
               facts.zpqCode == QLatin1String("6003");
    return false;
}

}  // namespace mirrow::app
