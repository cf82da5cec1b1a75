/*
 * Runs all exchanges on a single thread with poll, non-blocking sockets and OpenSSL working on
 * memory buffers. submit queues a job under the mutex, starts the thread if none is running and
 * wakes it through an eventfd. Each turn of run takes the queued jobs, removes ended and cancelled
 * exchanges, waits, then serves sockets and deadlines. Received bytes pass through readable into
 * OpenSSL, advance drives the handshake and feeds the reply reader, and flush sends what OpenSSL
 * produced. An exchange that ends is marked Ended and erased on a later turn.
 */
#include "node_exchange_worker.h"

#include <QObject>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "http_reply_reader.h"

namespace mirrow::app {
namespace {

using Clock = std::chrono::steady_clock;
using Result = NodeExchangeJob::Result;
using Outcome = NodeExchangeJob::Outcome;

// The reply of a node is a small JSON object; the reader's caps end a larger one long before.
constexpr int kReadChunkBytes = 16 * 1024;
// With nothing to do for this long the thread drops its TLS context and ends; the next test starts it again.
constexpr std::chrono::milliseconds kIdleEnd{3000};

// On Linux, error 111 reads "Connection failed: Connection refused (errno 111)" in an English
// locale.
QString connectErrorText(int error)
{
    return QStringLiteral("Connection failed: %1 (errno %2)").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error);
}

bool isAddressLiteral(const QByteArray &name)
{
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, name.constData(), address) == 1 || ::inet_pton(AF_INET6, name.constData(), address) == 1;
}

// One connection, touched by the node-test thread alone. OpenSSL has no access to the socket:
// incoming holds bytes received for it, and outgoing holds bytes it wants sent.
struct Exchange {
    enum class Stage { Connecting, Handshaking, Reading, Ended };

    std::shared_ptr<NodeExchangeJob> job;
    Clock::time_point deadline;
    Stage stage = Stage::Connecting;
    // -1 means that no socket is open; close relies on this.
    int fd = -1;
    SSL *ssl = nullptr;
    BIO *incoming = nullptr;  // owned by ssl
    BIO *outgoing = nullptr;  // owned by ssl
    QByteArray outbox;        // TLS bytes the socket has not taken yet
    HttpReplyReader reader;
};

}  // namespace

// State of the worker in two halves. The mutex guards the inbox and the two flags; the exchanges
// and the TLS context need no lock because they stay on the node-test thread.
struct NodeExchangeWorker::Private {
    // Shared with the submitting thread.
    std::mutex mutex;
    std::vector<std::shared_ptr<NodeExchangeJob>> inbox;
    // Cleared under the same lock that checks the inbox, so a submit either has its job seen by
    // the running thread or finds the flag false and starts a new one.
    bool running = false;
    bool stopping = false;
    std::thread thread;
    int wakeFd = -1;
    QObject receiver;

    // The node-test thread's own.
    std::vector<std::unique_ptr<Exchange>> exchanges;
    // Every SSL object holds its own reference, so dropping the context here does not affect open
    // connections.
    SSL_CTX *context = nullptr;
    NodeTlsRoots contextRoots;

    void run();
    void start(std::shared_ptr<NodeExchangeJob> job);
    void connected(Exchange &exchange);
    void advance(Exchange &exchange);
    void readable(Exchange &exchange);
    void flush(Exchange &exchange);
    void peerClosed(Exchange &exchange);
    void fail(Exchange &exchange, const QString &error, int connectError = 0);
    void finish(Exchange &exchange, Result result);
    void close(Exchange &exchange);
    SSL_CTX *contextFor(const NodeTlsRoots &roots);
    void dropContext();
    QString tlsError(const Exchange &exchange) const;
};

NodeExchangeWorker &NodeExchangeWorker::instance()
{
    // OpenSSL is set up before the worker exists, so the worker's end (its thread joined, its connections
    // closed) comes before OpenSSL's own clean-up at exit.
    OPENSSL_init_ssl(0, nullptr);
    static NodeExchangeWorker worker;
    return worker;
}

NodeExchangeWorker::NodeExchangeWorker() : d(std::make_unique<Private>())
{
    // The counter stays readable until it is read, so a wake sent while the thread is busy is not
    // lost, and several wakes merge into one.
    d->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

NodeExchangeWorker::~NodeExchangeWorker()
{
    {
        // The flag is set before the wake so that the woken thread sees it. The lock is released
        // before the join, because run needs it to notice the flag.
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    wake();
    if (d->thread.joinable())
        d->thread.join();
    // Closed after the join, since the thread polls this descriptor until it returns.
    if (d->wakeFd >= 0)
        ::close(d->wakeFd);
}

QObject *NodeExchangeWorker::receiver() const { return &d->receiver; }

void NodeExchangeWorker::submit(std::shared_ptr<NodeExchangeJob> job)
{
    // Without the eventfd the thread could not be woken, so the job ends here and its callback
    // runs on the submitting thread.
    if (d->wakeFd < 0) {
        Result result;
        result.error = QStringLiteral("TLS is not available");
        job->finished(std::move(result));
        return;
    }
    {
        std::lock_guard lock(d->mutex);
        d->inbox.push_back(std::move(job));
        if (!d->running) {
            // A thread that ended when idle is done with everything but returning.
            if (d->thread.joinable())
                d->thread.join();
            // Set under the lock before the thread starts, so another submit cannot start a second
            // one. The join above cannot deadlock: a thread that has cleared running does not take
            // the mutex again.
            d->running = true;
            d->thread = std::thread([this] { d->run(); });
        }
    }
    wake();
}

void NodeExchangeWorker::wake()
{
    // An eventfd takes exactly eight bytes and adds them to its counter. If the write fails
    // because the counter is full, the descriptor is already readable and the thread wakes anyway.
    const std::uint64_t one = 1;
    if (d->wakeFd >= 0)
        [[maybe_unused]] const ssize_t written = ::write(d->wakeFd, &one, sizeof one);
}

// The loop has two exits: stopping, and a full idle period without work. Both drop the context and
// clear running under the lock.
void NodeExchangeWorker::Private::run()
{
    std::vector<pollfd> polled;
    for (;;) {
        std::vector<std::shared_ptr<NodeExchangeJob>> taken;
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                // Uses close and not finish, so nobody is called back during shutdown.
                for (const auto &exchange : exchanges)
                    close(*exchange);
                exchanges.clear();
                dropContext();
                running = false;
                return;
            }
            // Swapping keeps the lock short; jobs are started and callbacks run without it.
            taken.swap(inbox);
        }
        for (auto &job : taken)
            if (!job->cancelled.load())
                start(std::move(job));
        // A cancelled exchange is closed without a report, as its requester has already finished
        // or is gone.
        for (const auto &exchange : exchanges)
            if (exchange->stage != Exchange::Stage::Ended && exchange->job->cancelled.load())
                close(*exchange);
        // Has to happen before the poll list is built: it leaves just exchanges with an open
        // socket and lets polled[i] match exchanges[i - 1] below.
        std::erase_if(exchanges, [](const auto &exchange) { return exchange->stage == Exchange::Stage::Ended; });

        polled.assign(1, pollfd{wakeFd, POLLIN, 0});
        auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kIdleEnd);
        const Clock::time_point now = Clock::now();
        for (const auto &exchange : exchanges) {
            // A non-blocking connect reports its end as writability. Later, POLLOUT is requested
            // only while bytes are waiting, since an idle socket is nearly always writable and
            // poll would return at once again and again.
            short events = POLLIN;
            if (exchange->stage == Exchange::Stage::Connecting)
                events = POLLOUT;
            else if (!exchange->outbox.isEmpty())
                events |= POLLOUT;
            polled.push_back(pollfd{exchange->fd, events, 0});
            // Rounded up, because 0.4 ms cut down to 0 would make the loop spin until the
            // deadline. With 10000 and 1200 ms left on two exchanges, the timeout stays at 3000
            // and then drops to 1200; an expired deadline gives 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(exchange->deadline - now);
            timeout = std::clamp(left, std::chrono::milliseconds(0), timeout);
        }
        const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(timeout.count()));
        // An interrupted wait goes on with all revents zero, so the deadlines below are still
        // checked.
        if (ready < 0 && errno != EINTR)
            continue;
        if (ready == 0 && exchanges.empty()) {
            std::lock_guard lock(mutex);
            // A job may have arrived between the end of the wait and this lock, so the inbox is
            // checked again before the thread gives up.
            if (inbox.empty() && !stopping) {
                dropContext();
                running = false;
                return;
            }
            continue;
        }
        // Reading resets the counter; otherwise each later poll would return at once. The inbox is
        // taken after this, at the top of the next turn.
        if (polled[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeFd, &count, sizeof count);
        }
        // Nothing in this loop adds or erases exchanges; an ended one is just marked, so the
        // indexes stay matched.
        for (std::size_t i = 1; i < polled.size(); ++i) {
            Exchange &exchange = *exchanges[i - 1];
            const short revents = polled[i].revents;
            if (revents == 0 || exchange.stage == Exchange::Stage::Ended)
                continue;
            if (exchange.stage == Exchange::Stage::Connecting) {
                int error = 0;
                socklen_t length = sizeof error;
                // SO_ERROR holds the outcome of the connect: 0 for success, otherwise the errno
                // that is reported.
                if (::getsockopt(exchange.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
                if (error != 0)
                    fail(exchange, connectErrorText(error), error);
                else
                    connected(exchange);
                continue;
            }
            if (revents & POLLOUT)
                flush(exchange);
            // A hang-up or error also goes to readable, so data that arrived before it is read
            // first and recv then tells how the connection ended.
            if (exchange.stage != Exchange::Stage::Ended && (revents & (POLLIN | POLLHUP | POLLERR)))
                readable(exchange);
        }
        // The time is taken again because serving the sockets took some. Checking deadlines last
        // lets an answer handled in this turn win over a timeout.
        const Clock::time_point after = Clock::now();
        for (const auto &exchange : exchanges) {
            if (exchange->stage == Exchange::Stage::Ended || after < exchange->deadline)
                continue;
            Result result;
            result.outcome = Outcome::TimedOut;
            result.error = QStringLiteral("Node test timed out");
            finish(*exchange, std::move(result));
        }
    }
}

void NodeExchangeWorker::Private::start(std::shared_ptr<NodeExchangeJob> job)
{
    auto exchange = std::make_unique<Exchange>();
    exchange->job = std::move(job);
    // One deadline covers connect, handshake and reply; time spent in the inbox is not counted.
    exchange->deadline = Clock::now() + exchange->job->deadline;
    // The reference outlives the move, since just the pointer changes hands. The exchange is in
    // the list before anything can fail, so a failed start is erased like any other.
    Exchange &current = *exchange;
    exchanges.push_back(std::move(exchange));
    const NodeExchangeJob &request = *current.job;
    current.fd = ::socket(request.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (current.fd < 0) {
        fail(current, connectErrorText(errno), errno);
        return;
    }
    // A connect may succeed at once, in which case the handshake begins without waiting for poll.
    if (::connect(current.fd, reinterpret_cast<const sockaddr *>(&request.address), request.addressLength) == 0) {
        connected(current);
        return;
    }
    // EINPROGRESS is the normal case: the stage stays Connecting and run picks up the result when
    // the socket becomes writable.
    if (errno != EINPROGRESS)
        fail(current, connectErrorText(errno), errno);
}

void NodeExchangeWorker::Private::connected(Exchange &exchange)
{
    NodeExchangeJob &job = *exchange.job;
    // The callback's answer is not awaited. If the test is no longer current, the job's cancelled
    // flag is set and a later turn closes the exchange.
    if (job.connected)
        job.connected();
    SSL_CTX *shared = contextFor(job.roots);
    if (!shared) {
        fail(exchange, QStringLiteral("TLS is not available"));
        return;
    }
    exchange.ssl = SSL_new(shared);
    if (!exchange.ssl) {
        fail(exchange, QStringLiteral("TLS is not available"));
        return;
    }
    BIO *incoming = BIO_new(BIO_s_mem());
    BIO *outgoing = BIO_new(BIO_s_mem());
    if (!incoming || !outgoing) {
        // Until SSL_set_bio the buffers belong to this function, so the one that was created has
        // to be freed by hand.
        for (BIO *made : {incoming, outgoing})
            if (made)
                BIO_free(made);
        fail(exchange, QStringLiteral("TLS is not available"));
        return;
    }
    // Hands both buffers over to the SSL object, which frees them from now on.
    SSL_set_bio(exchange.ssl, incoming, outgoing);
    exchange.incoming = incoming;
    exchange.outgoing = outgoing;
    SSL_set_connect_state(exchange.ssl);
    // The name the certificate must carry; a host name is also the name the handshake sends (SNI).
    if (isAddressLiteral(job.serverName)) {
        // An address is matched against the certificate's IP entries and is not sent as SNI, which
        // carries host names.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(exchange.ssl), job.serverName.constData());
    } else {
        // This sets the name to check, and the call below sends it. Without the sent name, a
        // server with several hosts could present another host's certificate.
        SSL_set1_host(exchange.ssl, job.serverName.constData());
        SSL_ctrl(exchange.ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                      const_cast<char *>(job.serverName.constData()));
    }
    // Set first because advance branches on it. The client speaks first in TLS, so advance runs
    // now, before anything has been received.
    exchange.stage = Exchange::Stage::Handshaking;
    advance(exchange);
}

QString NodeExchangeWorker::Private::tlsError(const Exchange &exchange) const
{
    // A certificate problem is reported ahead of the error queue, because its text names the
    // actual cause.
    const long verified = exchange.ssl ? SSL_get_verify_result(exchange.ssl) : X509_V_OK;
    if (verified != X509_V_OK)
        return QStringLiteral("TLS handshake failed: ") + QString::fromUtf8(X509_verify_cert_error_string(verified));
    const unsigned long code = ERR_get_error();
    if (code == 0)
        return QStringLiteral("TLS handshake failed");
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return QStringLiteral("TLS handshake failed: ") + QString::fromUtf8(text);
}

void NodeExchangeWorker::Private::advance(Exchange &exchange)
{
    // The error queue belongs to the thread and is shared by all exchanges. SSL_get_error consults
    // it, so a leftover from another connection would be taken for a failure of this one.
    ERR_clear_error();
    if (exchange.stage == Exchange::Stage::Handshaking) {
        const int shaken = SSL_do_handshake(exchange.ssl);
        if (shaken != 1) {
            // OpenSSL needs the peer's next message, so what it has produced so far must go out
            // first or both sides would wait.
            if (SSL_get_error(exchange.ssl, shaken) == SSL_ERROR_WANT_READ)
                flush(exchange);
            else
                fail(exchange, tlsError(exchange));
            return;
        }
        // The code goes straight on to reading, since the peer's first data may have arrived
        // together with its last handshake bytes.
        exchange.stage = Exchange::Stage::Reading;
        if (exchange.job->encrypted)
            exchange.job->encrypted();
        const QByteArray &request = exchange.job->request;
        // This only encrypts the request into the outgoing buffer; the flush at the end of the
        // method sends it.
        if (SSL_write(exchange.ssl, request.constData(), static_cast<int>(request.size())) <= 0) {
            fail(exchange, tlsError(exchange));
            return;
        }
    }
    char buffer[kReadChunkBytes];
    for (;;) {
        const int read = SSL_read(exchange.ssl, buffer, sizeof buffer);
        if (read > 0) {
            exchange.reader.feed(QByteArray(buffer, read));
            if (exchange.reader.failed()) {
                fail(exchange, exchange.reader.error());
                return;
            }
            // A complete reply ends the exchange at once, without waiting for the node to close
            // the connection.
            if (exchange.reader.done()) {
                Result result;
                result.outcome = Outcome::Answered;
                result.status = exchange.reader.status();
                result.body = exchange.reader.body();
                finish(exchange, std::move(result));
                return;
            }
            continue;
        }
        const int error = SSL_get_error(exchange.ssl, read);
        if (error == SSL_ERROR_WANT_READ)
            break;
        // The peer closed the TLS session properly, which may be how a body without a declared
        // length ends.
        if (error == SSL_ERROR_ZERO_RETURN) {
            peerClosed(exchange);
            return;
        }
        fail(exchange, tlsError(exchange));
        return;
    }
    // Sends the request after the handshake, and whatever OpenSSL itself produced while reading.
    flush(exchange);
}

void NodeExchangeWorker::Private::readable(Exchange &exchange)
{
    char buffer[kReadChunkBytes];
    bool ended = false;
    for (;;) {
        const ssize_t received = ::recv(exchange.fd, buffer, sizeof buffer, 0);
        if (received > 0) {
            // The limit is 64 KiB: four full reads make 65536, which is not above it, so a fifth
            // is the last. The rest stays in the socket and makes the next poll return at once.
            BIO_write(exchange.incoming, buffer, static_cast<int>(received));
            // Read in steps, so a peer that keeps sending cannot hold the thread.
            if (BIO_ctrl_pending(exchange.incoming) > 4 * kReadChunkBytes)
                break;
            continue;
        }
        // The end is just noted here, because the bytes read before it may hold the whole reply
        // and advance has to see them first.
        if (received == 0 || errno == ECONNRESET || errno == EPIPE) {
            ended = true;
            break;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            break;
        fail(exchange, connectErrorText(errno));
        return;
    }
    advance(exchange);
    if (!ended || exchange.stage == Exchange::Stage::Ended)
        return;
    // After the handshake a close can still be a valid end of the reply, so the decision is left
    // to peerClosed.
    if (exchange.stage == Exchange::Stage::Handshaking)
        fail(exchange, QStringLiteral("TLS handshake failed: the node closed the connection"));
    else
        peerClosed(exchange);
}

// Moves bytes in two stages, from OpenSSL's buffer to the outbox and from there to the socket.
// What the socket refuses stays in the outbox in order, and run then polls for writability.
void NodeExchangeWorker::Private::flush(Exchange &exchange)
{
    if (exchange.stage == Exchange::Stage::Ended)
        return;
    while (BIO_ctrl_pending(exchange.outgoing) > 0) {
        char buffer[kReadChunkBytes];
        const int taken = BIO_read(exchange.outgoing, buffer, sizeof buffer);
        if (taken <= 0)
            break;
        exchange.outbox.append(buffer, taken);
    }
    while (!exchange.outbox.isEmpty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error code; without it SIGPIPE
        // could end the process.
        const ssize_t sent = ::send(exchange.fd, exchange.outbox.constData(), exchange.outbox.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            // A send may be partial: if 1000 of 1500 bytes are taken, the remaining 500 are tried
            // next.
            exchange.outbox.remove(0, sent);
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return;
        // The peer went away; what it sent before is still read.
        exchange.outbox.clear();
        return;
    }
}

void NodeExchangeWorker::Private::peerClosed(Exchange &exchange)
{
    // Completes a body that runs to the end of the connection. Any other unfinished reply fails
    // here and is reported as "server down" in place of the reader's own text.
    exchange.reader.finish();
    if (exchange.reader.failed()) {
        fail(exchange, QStringLiteral("server down"));
        return;
    }
    Result result;
    result.outcome = Outcome::Answered;
    result.status = exchange.reader.status();
    result.body = exchange.reader.body();
    finish(exchange, std::move(result));
}

void NodeExchangeWorker::Private::fail(Exchange &exchange, const QString &error, int connectError)
{
    Result result;
    result.error = error;
    result.connectError = connectError;
    finish(exchange, std::move(result));
}

void NodeExchangeWorker::Private::finish(Exchange &exchange, Result result)
{
    // The first end wins, so the finished callback runs at most once for an exchange.
    if (exchange.stage == Exchange::Stage::Ended)
        return;
    // The connection is closed before the callback, so it is gone by the time the requester hears
    // of the result.
    close(exchange);
    if (!exchange.job->cancelled.load() && exchange.job->finished)
        exchange.job->finished(std::move(result));
}

// Releases the connection without telling anyone. The Exchange itself stays in the list until run
// erases it, so references held by callers remain valid.
void NodeExchangeWorker::Private::close(Exchange &exchange)
{
    exchange.stage = Exchange::Stage::Ended;
    if (exchange.ssl)
        SSL_free(exchange.ssl);  // and both of its BIOs
    exchange.ssl = nullptr;
    exchange.incoming = exchange.outgoing = nullptr;
    // The descriptor is reset to -1 so that a second close cannot hit a number the system has
    // since given to another file.
    if (exchange.fd >= 0)
        ::close(std::exchange(exchange.fd, -1));
    exchange.outbox.clear();
}

SSL_CTX *NodeExchangeWorker::Private::contextFor(const NodeTlsRoots &roots)
{
    // The cheap pointer comparison comes first and the contents are compared only if it fails.
    // Storing the new pointer then lets the next job match at once.
    if (context && roots && (contextRoots == roots || *contextRoots == *roots)) {
        contextRoots = roots;
        return context;
    }
    dropContext();
    context = SSL_CTX_new(TLS_client_method());
    if (!context)
        return nullptr;
    // Makes the handshake fail when the certificate does not verify; an OpenSSL client would
    // otherwise carry on.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    X509_STORE *store = SSL_CTX_get_cert_store(context);
    if (roots) {
        for (const QByteArray &der : *roots) {
            const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
            // d2i_X509 moves the pointer it is given, hence the local copy. A root that does not
            // parse is skipped.
            if (X509 *root = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()))) {
                // The store takes its own reference, so the one held here is released right after.
                X509_STORE_add_cert(store, root);
                X509_free(root);
            }
        }
    }
    // Roots that were skipped can leave entries in the error queue that have nothing to do with an
    // exchange.
    ERR_clear_error();
    contextRoots = roots;
    return context;
}

void NodeExchangeWorker::Private::dropContext()
{
    if (context)
        SSL_CTX_free(context);
    context = nullptr;
    // Cleared together with the context, so the stored roots describe the context that exists.
    contextRoots.reset();
}

}  // namespace mirrow::app
