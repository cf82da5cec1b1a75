/*
 * Sends API requests and turns what comes back, including transport failures, into a reply
 * envelope. sendRequest picks the transport from the mode: the custom zpq exchange, a GET or a
 * POST. Each route prepares the request, checks that the receiver may have the caller's fields,
 * exchanges it and settles the outcome in settleExchange, so failures during the exchange reach
 * callers as envelopes and not as exceptions. pingHost differs: it turns error envelopes and
 * refusals back into exceptions. The current host and its mode come from the shared HostRegistry.
 */
#include "api_client.h"


#include <QtConcurrent/QtConcurrentRun>
#include <utility>

#include "api_exception.h"
#include "core/deployment_settings.h"
#include "core/logs/caught.h"
#include "compact_json.h"
#include "hosts/host_registry.h"
#include "request_builder.h"
#include "tls/app_tls.h"
#include "transport_errors.h"
#include "zpq/zpq_connection.h"

namespace mirrow::app {
namespace {

// The URL as the request sends it; an unparsable text is a malformed-text fault.
QUrl parsedUrl(const QString &text)
{
    QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    if (!url.isValid())
        throw MalformedUrlError(url.errorString());
    return url;
}

// Past this size a reply's body and its decoded values are given back by a worker: freeing megabytes of
// memory, or the many small values decoded from them, can take the UI thread longer than a frame.
constexpr qsizetype kLargeReplyBytes = 65'536;

// Works above 65,536 bytes; a body of exactly that size is freed in place. It must run after the
// envelope is built, since it empties the reply. The body moves to a worker only if this is its
// sole holder: with another holder, letting go here frees nothing.
void releaseLargeReply(DecodedReply &reply, std::optional<ReplyEnvelope> &envelope)
{
    if (reply.info.body.size() <= kLargeReplyBytes)
        return;
    if (envelope)
        envelope->releaseOnWorkerWhenDone();
    reply.map.reset();
    if (reply.info.body.isDetached())
        (void)QtConcurrent::run([body = std::exchange(reply.info.body, {})] { Q_UNUSED(body); });
}

}  // namespace

qint64 defaultReplyLimitBytes()
{
    bool ok = false;
    // A missing, unreadable, zero or negative setting falls back to the built-in limit, so "0"
    // doesn't mean unlimited.
    const qint64 configured =
        DeploymentSettings::value(QStringLiteral("api/maxReplyBytes")).toLongLong(&ok);
    return ok && configured > 0 ? configured : kDefaultReplyLimitBytes;
}

// When requests need every trusted root listed (a deployment's own roots), the system's are read in a worker
// once the first screen is up; a request before that waits for them.
ApiClient::ApiClient() = default;
ApiClient::~ApiClient() = default;

void ApiClient::initFields() { m_marks.clear(); }

// Mode "1" takes the legacy path and other modes the current one. An empty choice falls back to
// its counterpart: in mode "1", "/a" with an empty legacy path gives "/a".
QString ApiClient::selectApiPath(const QString &currentPath, const QString &legacyPath,
                                 const std::optional<QString> &mode) const
{
    const QString chosenMode = mode.value_or(HostRegistry::instance().apiMode());
    const bool legacy = chosenMode == QLatin1String("1");
    const QString &chosen = legacy ? legacyPath : currentPath;
    if (chosen.isEmpty())
        return legacy ? currentPath : legacyPath;
    return chosen;
}

QString ApiClient::apiModeFor(const std::optional<QString> &baseUrl) const
{
    return mirrow::app::apiModeFor(baseUrl.value_or(HostRegistry::instance().baseUrl()));
}

QCoro::Task<ReplyEnvelope> ApiClient::sendRequest(QString path, RequestOptions options)
{
    // Holds the client alive in the coroutine's frame across the waits. It is null when no
    // shared_ptr owns the client; then the owner must keep it until the task ends.
    auto keepAlive = weak_from_this().lock();
    auto &hosts = HostRegistry::instance();
    // Both parts are needed: an absolute URL without its own base is still sent in the current
    // host's way.
    const bool ownBase = options.absoluteUrl && !options.baseOverride.isEmpty();
    std::optional<QString> mode;
    if (!ownBase)
        // While the current host is a custom-transport host, every request goes over that transport.
        mode = hosts.apiMode() == QLatin1String("zpq") ? std::optional<QString>(QStringLiteral("zpq")) : options.mode;
    else
        mode = options.mode ? options.mode : std::optional<QString>(mirrow::app::apiModeFor(options.baseOverride));
    // Lower-cased so "GET" and "get" pick the same route. A mode that is neither "zpq", "get" nor
    // "1" ends up as a POST.
    const QString chosen = mode.value_or(hosts.apiMode()).toLower();

    if (chosen == QLatin1String("zpq")) {
        ReplyEnvelope envelope = co_await sendZpqRequest(std::move(path), std::move(options));
        co_return envelope;
    }
    if (chosen == QLatin1String("get") || chosen == QLatin1String("1")) {
        GetOptions get;
        // The caller's parameters travel in the query here, whereas the POST route puts them in
        // the body.
        get.query = std::move(options.params);
        get.addCommon = options.addCommon;
        get.sign = options.sign;
        get.absoluteUrl = options.absoluteUrl;
        get.baseOverride = options.baseOverride;
        get.language = options.language;
        get.timeout = options.timeout;
        get.maxReplyBytes = options.maxReplyBytes;
        get.retries = 3;
        ReplyEnvelope envelope = co_await sendGetRequest(std::move(path), std::move(get));
        co_return envelope;
    }
    ReplyEnvelope envelope = co_await sendPostRequest(std::move(path), std::move(options));
    co_return envelope;
}

QCoro::Task<ReplyEnvelope> ApiClient::sendPostRequest(QString path, RequestOptions options)
{
    auto keepAlive = weak_from_this().lock();
    PreparedRequest prepared = preparePost(path, options, RequestContext::current());
    HttpExchange exchange;
    exchange.method = "POST";
    exchange.body = prepared.body;
    exchange.retries = 3;
    exchange.timeout = options.timeout;
    // The caller's limit wins; otherwise the deployment setting is read anew for each request.
    exchange.maxBodyBytes = options.maxReplyBytes.value_or(defaultReplyLimitBytes());
    const bool ownFields = options.params && !options.params->isEmpty();
    ReplyEnvelope envelope =
        co_await sendHttp(std::move(prepared), std::move(exchange), carriesFields(options.absoluteUrl, ownFields));
    co_return envelope;
}

QCoro::Task<ReplyEnvelope> ApiClient::sendGetRequest(QString path, GetOptions options)
{
    auto keepAlive = weak_from_this().lock();
    PreparedRequest prepared = prepareGet(path, options, RequestContext::current());
    HttpExchange exchange;
    exchange.method = "GET";
    exchange.retries = options.retries;
    exchange.proxyChoice = options.proxyChoice;
    exchange.timeout = options.timeout;
    exchange.maxBodyBytes = options.maxReplyBytes.value_or(defaultReplyLimitBytes());
    // Moved out only after prepareGet has used the options, and handed over so the sink belongs to
    // the exchange.
    exchange.bodySink = std::move(options.bodySink);
    const bool ownFields = options.query && !options.query->isEmpty();
    ReplyEnvelope envelope =
        co_await sendHttp(std::move(prepared), std::move(exchange), carriesFields(options.absoluteUrl, ownFields));
    co_return envelope;
}

// The address is parsed and checked inside the try block, so a malformed URL or a refused receiver
// also becomes an envelope, with nothing sent.
QCoro::Task<ReplyEnvelope> ApiClient::sendHttp(PreparedRequest prepared, HttpExchange exchange, bool withFields)
{
    auto keepAlive = weak_from_this().lock();
    QUrl url;
    std::exception_ptr failure;
    std::optional<ReplyEnvelope> envelope;
    try {
        url = parsedUrl(prepared.url);
        checkReceiver(withFields, prepared.base);
        exchange.url = url;
        // checkReceiver saw only the first address. A redirect to another origin could carry the
        // caller's fields to a host it never checked, so such requests must stay on their origin.
        exchange.sameOriginRedirectsOnly = withFields;
        HttpResponse response = co_await m_http.send(std::move(exchange));
        DecodedReply reply = co_await decodeReplyBody(std::move(response));
        envelope = finishReply(reply.map, reply.info);
        releaseLargeReply(reply, envelope);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return settleExchange(std::move(envelope), failure, url, prepared.url);
}

// Reuses the POST preparation but passes the prepared fields themselves to the message exchange,
// along with host, port and path. The reply arrives as a decoded object, so there is no HTTP
// information to give finishReply.
QCoro::Task<ReplyEnvelope> ApiClient::sendZpqRequest(QString path, RequestOptions options)
{
    auto keepAlive = weak_from_this().lock();
    const PreparedRequest prepared = preparePost(path, options, RequestContext::current());
    QUrl url;
    std::exception_ptr failure;
    std::optional<ReplyEnvelope> envelope;
    try {
        url = parsedUrl(prepared.url);
        checkReceiver(carriesFields(options.absoluteUrl, options.params && !options.params->isEmpty()), prepared.base);
        // A URL without a port gives port 0, which no server listens on.
        const int port = url.port() < 0 ? 0 : url.port();
        const QJsonObject reply =
            co_await exchangeMessage(url.host(), port, url.path(QUrl::FullyEncoded), prepared.fields, options.timeout,
                                     options.maxReplyBytes.value_or(defaultReplyLimitBytes()));
        envelope = finishReply(reply, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return settleExchange(std::move(envelope), failure, url, prepared.url);
}

void ApiClient::checkReceiver(bool withFields, const QString &base) const
{
    // A request addressed to a given host carries the caller's fields (a token, say) only to a host the
    // registry knows when it goes out; a probe or a public page carries none and may go anywhere.
    if (withFields && !base.isEmpty() && !mayReceive(base))
        throw HostChangedError();
}

// Expects either a failure or a filled envelope; with neither, the dereference below would be
// undefined. The failure is rethrown to sort it by type: a malformed URL gets its own envelope,
// and anything else is logged and mapped as a transport error.
ReplyEnvelope ApiClient::settleExchange(std::optional<ReplyEnvelope> envelope, std::exception_ptr failure,
                                        const QUrl &url, const QString &preparedUrl)
{
    if (!failure)
        return std::move(*envelope);
    try {
        std::rethrow_exception(failure);
    } catch (const MalformedUrlError &) {
        return malformedRequestEnvelope(failure, describeFailure(failure).text);
    } catch (...) {
        logCaught(QStringLiteral("Settling a request"));
        return mapTransportError(failure, url.isValid() ? url : QUrl(preparedUrl));
    }
}

QCoro::Task<ReplyEnvelope> ApiClient::pingReply(QString baseUrl, std::optional<std::chrono::milliseconds> timeout)
{
    auto keepAlive = weak_from_this().lock();
    const QString mode = mirrow::app::apiModeFor(baseUrl);
    const QString url = baseUrl + (mode == QLatin1String("1") ? QStringLiteral("/light/link") : QStringLiteral("/api/v3/ping"));
    // Mode and base come from the pinged host, not the current one, so a host can be probed while
    // another is in use. For mode "1" this asks baseUrl plus "/light/link" by GET.
    RequestOptions options;
    options.absoluteUrl = true;
    options.baseOverride = baseUrl;
    options.mode = mode;
    options.addCommon = false;
    options.sign = true;
    options.timeout = timeout.value_or(kDefaultRequestTimeout);
    ReplyEnvelope envelope = co_await sendRequest(url, std::move(options));
    co_return envelope;
}

QCoro::Task<QJsonObject> ApiClient::pingHost(QString baseUrl, std::optional<std::chrono::milliseconds> timeout)
{
    auto keepAlive = weak_from_this().lock();
    const ReplyEnvelope envelope = co_await pingReply(std::move(baseUrl), timeout);
    if (envelope.isError())
        throw initApiException(envelope.error());
    // An envelope without an error can still hold a refusal, marked by "ok" being "fail". Its
    // "reason" is copied to "message" when that is absent, so the exception is built from an
    // object that has the member.
    QJsonObject data = envelope.data().toObject();
    if (data.value(QLatin1String("ok")) == QJsonValue(QStringLiteral("fail"))) {
        if (!data.contains(QLatin1String("message")))
            data.insert(QStringLiteral("message"), data.value(QLatin1String("reason")));
        throw initApiException(data);
    }
    co_return data;
}

// The qualified name reaches the free function; unqualified, the call would find this member and
// recurse without end.
void ApiClient::trustExtraRootCertificate() { mirrow::app::trustExtraRootCertificate(); }

}  // namespace mirrow::app
