#include "http_exchange.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <utility>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include "async/async_result.h"
#include "reply_body.h"
#include "stuck_connections.h"
#include "tls/app_tls.h"
#include "transport_errors.h"

namespace mirrow::app {
namespace {

using namespace std::chrono;

constexpr qsizetype kInlineBodyLimit = 65'536;
// The most body the client holds unread before it waits for a read.
constexpr qint64 kReadBufferBytes = 128 * 1024;

std::optional<QNetworkProxy> proxyFromDirective(const QString &directive)
{
    const QString trimmed = directive.trimmed();
    if (trimmed.compare(QLatin1String("DIRECT"), Qt::CaseInsensitive) == 0)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (!trimmed.startsWith(QLatin1String("PROXY "), Qt::CaseInsensitive))
        return std::nullopt;
    const QString address = trimmed.mid(6).trimmed();
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    bool ok = false;
    const int port = address.mid(colon + 1).toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        return std::nullopt;
    return QNetworkProxy(QNetworkProxy::HttpProxy, address.left(colon), quint16(port));
}

// Takes a reply's body off the client as it arrives, under the exchange's limit, and keeps it in the pieces
// read (or streams it to the exchange's sink), so that nothing copies the whole body until a worker joins
// it. The bounded read buffer keeps the pieces small and the client's own memory bounded. A body that passes
// the limit, by its declared length or by what arrives, aborts the reply at once.
class BodyReader {
public:
    BodyReader(QNetworkReply *reply, qint64 limitBytes, BodySink sink)
        : m_reply(reply), m_collector(limitBytes, std::move(sink))
    {
        reply->setReadBufferSize(kReadBufferBytes);
        // A POST's reply is started before that bound reaches the client's own reader, which would then
        // buffer all the server sends: the bound is given again as soon as the request is on its way, before
        // any reply can arrive, and once more with the reply's headers.
        const auto bound = [reply] { reply->setReadBufferSize(kReadBufferBytes); };
        QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, bound);
        QObject::connect(reply, &QNetworkReply::requestSent, reply, bound);
        QObject::connect(reply, &QIODevice::readyRead, reply, [this] { take(); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { checkDeclaredLength(); });
        // Progress counts every byte that arrived, also what the client holds before handing it on.
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [this](qint64 arrived, qint64) {
            if (!m_collector.failed() && !m_collector.acceptsDeclaredLength(arrived))
                m_reply->abort();
        });
    }

    // Reads what is left; after the reply finished.
    void finish() { take(); }
    QList<QByteArray> takeChunks() { return m_collector.takeChunks(); }
    qint64 received() const { return m_collector.received(); }
    bool overflowed() const { return m_collector.overflowed(); }
    bool sinkFailed() const { return m_collector.sinkFailed(); }

private:
    void take()
    {
        if (m_collector.failed())
            return;
        if (!m_collector.append(m_reply->readAll()))
            m_reply->abort();
    }

    void checkDeclaredLength()
    {
        // Only a successful reply is the download; an error page stays in memory for the envelope.
        m_reply->setReadBufferSize(kReadBufferBytes);
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300)
            m_collector.keepInMemory();
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && !m_collector.acceptsDeclaredLength(length.toLongLong()))
            m_reply->abort();
    }

    QNetworkReply *m_reply;
    ReplyBodyCollector m_collector;
};

struct Attempt {
    std::optional<HttpResponse> reply;
    bool timedOut = false;
    bool headersArrived = false;
    bool tooLarge = false;
    bool sinkFailed = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QStringList tlsErrors;
};

// Where the exchange's connection goes: its proxy when one is chosen, else the URL's host and port.
std::pair<QString, int> peerOf(const HttpExchange &exchange)
{
    if (exchange.proxyChoice) {
        const std::optional<QNetworkProxy> proxy = proxyFromDirective(exchange.proxyChoice(exchange.url));
        if (proxy && proxy->type() == QNetworkProxy::HttpProxy)
            return {proxy->hostName(), int(proxy->port())};
    }
    const bool tls = exchange.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    return {exchange.url.host(), exchange.url.port(tls ? 443 : 80)};
}

// Requests whose deadlines pass together (a discovery over a long list of silent hosts) share one look over
// the process's descriptors on the next turn of this thread's loop, rather than one look each.
void endStuckHeaderReadsSoon(const QString &host, int port)
{
    thread_local QList<StuckPeer> pending;
    const bool first = pending.isEmpty();
    if (!pending.contains(StuckPeer{host, port}))
        pending.append({host, port});
    if (first)
        QTimer::singleShot(0, [] { endStuckHeaderReads(std::exchange(pending, {})); });
}

// One attempt; the reply object is gone when it returns.
QCoro::Task<Attempt> attemptOnce(QNetworkAccessManager &client, const HttpExchange &exchange,
                                 const std::optional<QSslConfiguration> &tls, milliseconds limit)
{
    QNetworkRequest request(exchange.url);
    if (tls)
        request.setSslConfiguration(*tls);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (exchange.sameOriginRedirectsOnly)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (exchange.maxRedirects)
        request.setMaximumRedirectsAllowed(*exchange.maxRedirects);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(nullptr, [](QNetworkReply *r) {
        if (r) {
            r->disconnect();
            r->deleteLater();
        }
    });
    if (exchange.method == "POST") {
        if (exchange.body)
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json; charset=utf-8"));
        reply.reset(client.post(request, exchange.body.value_or(QByteArray())));
    } else {
        reply.reset(client.get(request));
    }

    Attempt attempt;
    AsyncEvent finished;
    BodyReader reader(reply.get(), exchange.maxBodyBytes, exchange.bodySink);
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(), [&attempt](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            attempt.tlsErrors.append(error.errorString());
    });
    // Resume from the event loop, not from inside the reply's own signal: the reply is deleted after.
    QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(), [finished]() mutable {
        QTimer::singleShot(0, [finished]() mutable { finished.set(); });
    });
    bool headersArrived = false;
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&headersArrived] { headersArrived = true; });
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QNetworkReply *raw = reply.get();
    QObject::connect(&limitTimer, &QTimer::timeout, raw, [&attempt, &headersArrived, &exchange, raw] {
        attempt.timedOut = true;
        raw->abort();
        // The abort only reaches the client's own thread when that thread turns to it: one that is still
        // reading the reply's headers from a server that never ends them never does, and holds the
        // connection, and every other request of that thread, for good. Its connection is ended here.
        if (!headersArrived) {
            const auto [host, port] = peerOf(exchange);
            endStuckHeaderReadsSoon(host, port);
        }
    });
    limitTimer.start(limit);
    co_await finished;
    limitTimer.stop();
    attempt.headersArrived = headersArrived;

    if (attempt.timedOut)
        co_return attempt;
    attempt.tooLarge = reader.overflowed();
    attempt.sinkFailed = reader.sinkFailed();
    if (attempt.tooLarge || attempt.sinkFailed)
        co_return attempt;
    // A redirect the policy refused (another origin, or from TLS to plain HTTP) or one too many ends with
    // the redirect's own status: it is a failed exchange, not the reply of the endpoint.
    if (reply->error() == QNetworkReply::InsecureRedirectError || reply->error() == QNetworkReply::TooManyRedirectsError) {
        attempt.error = reply->error();
        attempt.errorText = reply->errorString();
        co_return attempt;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() > 0) {
        HttpResponse response;
        response.info.status = status.toInt();
        response.info.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        response.info.headers = reply->rawHeaderPairs();
        reader.finish();
        attempt.tooLarge = reader.overflowed();
        attempt.sinkFailed = reader.sinkFailed();
        if (attempt.tooLarge || attempt.sinkFailed)
            co_return attempt;
        response.bodyChunks = reader.takeChunks();
        response.bodySize = reader.received();
        attempt.reply = std::move(response);
    } else {
        attempt.error = reply->error();
        attempt.errorText = reply->errorString();
    }
    co_return attempt;
}

QByteArray joinChunks(const QList<QByteArray> &chunks, qsizetype size)
{
    if (chunks.size() == 1)
        return chunks.first();
    QByteArray body;
    body.reserve(size);
    for (const QByteArray &chunk : chunks)
        body.append(chunk);
    return body;
}

bool isTlsFailure(const Attempt &attempt)
{
    return attempt.error == QNetworkReply::SslHandshakeFailedError || !attempt.tlsErrors.isEmpty();
}

}  // namespace

HttpClients::HttpClients() = default;

HttpClients::~HttpClients()
{
    qDeleteAll(m_proxied);
    qDeleteAll(m_retired.keys());
}

void HttpClients::retire(QNetworkAccessManager &client, const QString &host, int port)
{
    QNetworkAccessManager *retiring = nullptr;
    if (m_direct.get() == &client) {
        retiring = m_direct.release();
    } else {
        for (auto it = m_proxied.begin(); it != m_proxied.end(); ++it) {
            if (it.value() == &client) {
                retiring = it.value();
                m_proxied.erase(it);
                break;
            }
        }
    }
    if (retiring) {
        m_retired.insert(retiring, {{host, port}});
        deleteWhenDrained(retiring);
    } else if (auto it = m_retired.find(&client); it != m_retired.end() && !it->contains(StuckPeer{host, port})) {
        it->append({host, port});  // its drain, already running, takes this peer too
    }
}

void HttpClients::deleteWhenDrained(QNetworkAccessManager *client)
{
    // Its replies are its children: deleting it earlier would take them from the exchanges still waiting.
    // Its own thread must be free to end when it goes, or deleting it would wait for that thread.
    QTimer::singleShot(250, client, [this, client] {
        endStuckHeaderReads(m_retired.value(client));
        const QObjectList children = client->children();
        if (std::any_of(children.cbegin(), children.cend(), [](const QObject *child) { return child->inherits("QNetworkReply"); })) {
            deleteWhenDrained(client);
            return;
        }
        m_retired.remove(client);
        delete client;
    });
}

QNetworkAccessManager &HttpClients::clientFor(const QUrl &url, const ProxyChoice &proxyChoice)
{
    std::optional<QNetworkProxy> proxy;
    QString directive;
    if (proxyChoice) {
        directive = proxyChoice(url);
        proxy = proxyFromDirective(directive);
    }
    if (!proxy) {
        if (!m_direct) {
            m_direct = std::make_unique<QNetworkAccessManager>();
            m_direct->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        }
        return *m_direct;
    }
    const QString key = directive.trimmed().toUpper();
    auto *&client = m_proxied[key];
    if (!client) {
        client = new QNetworkAccessManager();
        client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        client->setProxy(*proxy);
    }
    return *client;
}

milliseconds retryDelay(int retryIndex) { return milliseconds(llround(500.0 * std::pow(1.5, retryIndex))); }

QCoro::Task<HttpResponse> performHttpExchange(HttpClients &clients, HttpExchange exchange)
{
    if (!exchange.url.isValid())
        throw MalformedUrlError(exchange.url.errorString());
    if (exchange.url.host().isEmpty())
        throw NoHostError(exchange.url.toString(QUrl::FullyEncoded));

    // The limit covers everything from here, the wait for the TLS configuration included.
    QElapsedTimer clock;
    clock.start();
    QNetworkAccessManager &client = clients.clientFor(exchange.url, exchange.proxyChoice);
    std::optional<QSslConfiguration> tls;
    if (exchange.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        tls = co_await AppTls::configurationWhenReady();

    const auto remaining = [&] { return exchange.timeout - milliseconds(clock.elapsed()); };
    for (int attemptIndex = 0;; ++attemptIndex) {
        if (remaining() <= milliseconds(0))
            throw RequestTimeoutError(exchange.timeout);
        Attempt attempt = co_await attemptOnce(client, exchange, tls, remaining());
        if (attempt.timedOut) {
            // A server that never finished the headers may have left the client's thread reading it.
            if (!attempt.headersArrived) {
                const auto [host, port] = peerOf(exchange);
                clients.retire(client, host, port);
            }
            throw RequestTimeoutError(exchange.timeout);
        }
        if (attempt.tooLarge)
            throw ReplyTooLargeError(exchange.maxBodyBytes);
        if (attempt.sinkFailed)
            throw BodySinkError();
        if (!attempt.reply) {
            if (isTlsFailure(attempt))
                throw TlsError(attempt.tlsErrors.isEmpty() ? attempt.errorText : attempt.tlsErrors.join(QStringLiteral("; ")));
            throw HttpClientError(attempt.errorText, exchange.url.toString(QUrl::FullyEncoded));
        }
        if (attempt.reply->info.status != 503 || attemptIndex >= exchange.retries)
            co_return std::move(*attempt.reply);
        const milliseconds wait = retryDelay(attemptIndex);
        if (wait >= remaining()) {
            co_await QCoro::sleepFor(std::max(remaining(), milliseconds(0)));
            throw RequestTimeoutError(exchange.timeout);
        }
        co_await QCoro::sleepFor(wait);
    }
}

HttpResponse HttpResponse::withBody(HttpReplyInfo info)
{
    HttpResponse response;
    response.bodySize = info.body.size();
    if (!info.body.isEmpty())
        response.bodyChunks.append(std::exchange(info.body, {}));
    response.info = std::move(info);
    return response;
}

QCoro::Task<DecodedReply> decodeReplyBody(HttpResponse response)
{
    QByteArray charset;
    for (const auto &[name, value] : response.info.headers)
        if (name.compare("content-type", Qt::CaseInsensitive) == 0)
            charset = charsetOfContentType(value);
    DecodedReply decoded;
    decoded.info = std::move(response.info);
    if (response.bodySize <= kInlineBodyLimit) {
        decoded.info.body = joinChunks(response.bodyChunks, response.bodySize);
        decoded.map = parseReplyBody(decodeBodyText(decoded.info.body, charset));
        co_return decoded;
    }
    // The worker leaves its result in a holder the UI thread empties, not in the future: a future's stored
    // result lives as long as the last object watching it, which may be deleted later on the UI thread,
    // and would then free the whole decoded tree there.
    auto parsed = std::make_shared<std::pair<QByteArray, std::optional<QJsonObject>>>();
    QFuture<void> done = QtConcurrent::run(
        [parsed, chunks = std::move(response.bodyChunks), size = response.bodySize, charset]() mutable {
            QByteArray body = joinChunks(std::exchange(chunks, {}), size);
            std::optional<QJsonObject> map = parseLongReplyBody(body, charset);
            *parsed = std::make_pair(std::move(body), std::move(map));
        });
    co_await done;
    decoded.info.body = std::exchange(parsed->first, {});
    decoded.map = std::exchange(parsed->second, std::nullopt);
    co_return decoded;
}

}  // namespace mirrow::app
