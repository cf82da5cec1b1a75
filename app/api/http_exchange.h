#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "reply_body_collector.h"
#include "reply_envelope.h"

#include "stuck_connections.h"

class QNetworkAccessManager;

namespace mirrow::app {

// Chooses a proxy for a URL with a directive: "PROXY host:port", or "DIRECT".
using ProxyChoice = std::function<QString(const QUrl &url)>;

// The most body an API reply may carry: the largest the service sends (catalogues, configurations) is well
// under a MiB, and a server that sends without end must not take the memory of the machine.
constexpr qint64 kDefaultReplyLimitBytes = 8 * 1024 * 1024;

struct HttpExchange {
    QByteArray method;  // "GET" or "POST"
    QUrl url;
    std::optional<QByteArray> body;  // a POST without one has no body and no Content-Type
    int retries = 3;
    ProxyChoice proxyChoice;
    std::chrono::milliseconds timeout{30'000};
    // A request that carries the current host's or the caller's fields follows a redirect only within its
    // own scheme, host and port: a redirect must not take them to a host the registry does not know.
    bool sameOriginRedirectsOnly = false;
    // A body past this many bytes fails the exchange at once (ReplyTooLargeError); a download raises it.
    qint64 maxBodyBytes = kDefaultReplyLimitBytes;
    // When set, the body streams into it as it arrives (a download to disk) and the reply carries none.
    BodySink bodySink;
    // When set, the most redirects the request follows (a picture needs one or two); else the client's own.
    std::optional<int> maxRedirects;
};

// The HTTP clients of one network thread: one for direct requests and one per proxy directive, so
// connections are reused between requests.
class HttpClients {
public:
    HttpClients();
    ~HttpClients();
    HttpClients(const HttpClients &) = delete;
    HttpClients &operator=(const HttpClients &) = delete;

    // The client for a URL under a proxy choice (none: the default route).
    QNetworkAccessManager &clientFor(const QUrl &url, const ProxyChoice &proxyChoice);
    // Takes `client` out of use: later requests get a new one, so that whatever the server at `host`:`port`
    // left it busy with holds up nothing else. It is deleted, with the connections it still keeps, once its
    // last reply is gone; until then, connections that server floods are ended as they come (the client
    // may try the request again on a new one).
    void retire(QNetworkAccessManager &client, const QString &host, int port);

private:
    void deleteWhenDrained(QNetworkAccessManager *client);

    std::unique_ptr<QNetworkAccessManager> m_direct;
    QHash<QString, QNetworkAccessManager *> m_proxied;
    // Each retired client with the peers whose requests retired it: one drain for all of them, however
    // many of its requests timed out together.
    QHash<QNetworkAccessManager *, QList<StuckPeer>> m_retired;
};

// A reply as it arrived: its body still in the pieces the client delivered, so that the UI thread never
// copies a large body.
struct HttpResponse {
    HttpReplyInfo info;  // `body` is empty until the pieces are joined
    QList<QByteArray> bodyChunks;
    qsizetype bodySize = 0;

    static HttpResponse withBody(HttpReplyInfo info);
};

// The reply with its whole body, and the body as a map (none for an empty body).
struct DecodedReply {
    HttpReplyInfo info;
    std::optional<QJsonObject> map;
};

// The wait before retry n+1 of a 503 reply: 500 ms × 1.5^n.
std::chrono::milliseconds retryDelay(int retryIndex);

// Sends the request, retrying a 503 reply up to `retries` times; the limit covers every attempt and wait.
// Raises HttpClientError, RequestTimeoutError, TlsError or ReplyTooLargeError; an HTTP reply of any status is
// a result. The time-out holds whatever the server sends: a body that trickles or never ends fails at it. Runs on
// the thread of `clients`, which must outlive the exchange.
QCoro::Task<HttpResponse> performHttpExchange(HttpClients &clients, HttpExchange exchange);

// The reply body as a map: small bodies are parsed here; larger ones are joined, and when they are JSON
// objects of more than 65,536 characters parsed, in a short-lived worker, so the UI thread never stalls.
QCoro::Task<DecodedReply> decodeReplyBody(HttpResponse response);

}  // namespace mirrow::app
