/*
 * Carries one node request from the UI thread to the node-test thread and back. run waits for the
 * trusted roots, creates the exchange and starts it; a name is looked up first, while an IP
 * literal goes straight to handOver, which builds the job and submits it. The worker's callbacks
 * are posted back and reach checkCurrent and onFinished. Every outcome passes through finish,
 * which resolves the result once; m_finished turns whatever arrives later into a no-op.
 */
#include "node_exchange.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSslCertificate>
#include <QTimer>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

#include "api/tls/app_tls.h"

namespace mirrow::app {
namespace {

// The app's trusted roots as the node-test thread takes them. The DER list is made again only when the
// app's roots changed, so every test of a run (and every later one) hands over the same list, and the
// node-test thread builds its TLS context from it once.
NodeTlsRoots currentRoots()
{
    // Kept between calls without a lock, so calls must come from one thread.
    static QList<QSslCertificate> known;
    static NodeTlsRoots roots;
    const QList<QSslCertificate> now = AppTls::configuration().caCertificates();
    // Equal data pointers mean the same shared list. The comparison holds because known keeps its
    // buffer alive, so another list cannot take over that address.
    if (roots && now.constData() == known.constData() && now.size() == known.size())
        return roots;
    // The same certificates in a new buffer keep the old roots pointer. Changed ones go into a new
    // list, since jobs already handed over may still be reading the old one.
    if (!roots || now != known) {
        auto der = std::make_shared<QList<QByteArray>>();
        der->reserve(now.size());
        for (const QSslCertificate &root : now)
            der->append(root.toDer());
        roots = std::move(der);
    }
    known = now;
    return roots;
}

bool toSocketAddress(const QString &address, quint16 port, NodeExchangeJob &job)
{
    const QHostAddress host(address);
    if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&job.address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR raw = host.toIPv6Address();
        // The IPv6 bytes are already in network order and are copied as they are, whereas
        // toIPv4Address returns a host-order number that needs htonl.
        std::memcpy(&v6->sin6_addr, &raw, sizeof raw);
        job.addressLength = sizeof(sockaddr_in6);
        return true;
    }
    if (host.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&job.address);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    v4->sin_addr.s_addr = htonl(host.toIPv4Address());
    job.addressLength = sizeof(sockaddr_in);
    return true;
}

}  // namespace

NodeExchange::NodeExchange(Request request) : m_request(std::move(request)) {}

NodeExchange::~NodeExchange()
{
    // exchange returns the old flag, so the worker is woken only if nothing had cancelled the job
    // before. After finish the flag is already set.
    if (m_job && !m_job->cancelled.exchange(true))
        NodeExchangeWorker::instance().wake();
}

QCoro::Task<NodeExchangeResult> NodeExchange::run(Request request)
{
    // The node tests verify against the full list of roots; it is read in a worker, not on this thread.
    QCoro::Task<> roots = AppTls::allRootsWhenReady();
    co_await std::move(roots);
    auto *exchange = new NodeExchange(std::move(request));
    // Taken before start, which can end the exchange before it returns, for example when the
    // address cannot be converted.
    const AsyncResult<NodeExchangeResult> result = exchange->m_result;
    exchange->start();
    NodeExchangeResult outcome = co_await result;
    // Deferred deletion lets a member function of the exchange that is still on the stack return
    // first.
    exchange->deleteLater();
    co_return outcome;
}

void NodeExchange::start()
{
    QHostAddress literal;
    if (literal.setAddress(m_request.target)) {
        handOver(m_request.target);
        return;
    }
    m_lookupDeadline = new QTimer(this);
    m_lookupDeadline->setSingleShot(true);
    connect(m_lookupDeadline, &QTimer::timeout, this, [this] {
        NodeExchangeResult result;
        result.outcome = NodeExchangeResult::Outcome::TimedOut;
        result.error = QStringLiteral("Node test timed out");
        finish(std::move(result));
    });
    m_lookupDeadline->start(m_request.deadline);
    // The deadline does not abort the lookup, so an answer may come after the timeout; the
    // m_finished test drops it. Passing this as context drops the callback once the exchange is
    // destroyed.
    QHostInfo::lookupHost(m_request.target, this, [this](const QHostInfo &info) {
        if (m_finished)
            return;
        m_lookupDeadline->stop();
        if (info.addresses().isEmpty()) {
            fail(QStringLiteral("Host lookup failed: ") + info.errorString());
            return;
        }
        // The first address is the one tried; there is no fallback to the others.
        handOver(info.addresses().first().toString());
    });
}

void NodeExchange::handOver(const QString &address)
{
    auto job = std::make_shared<NodeExchangeJob>();
    if (!toSocketAddress(address, m_request.port, *job)) {
        fail(QStringLiteral("invalid node address"));
        return;
    }
    job->serverName = m_request.serverName.toUtf8();
    job->request = m_request.bytes;
    job->deadline = m_request.deadline;
    job->roots = currentRoots();
    NodeExchangeWorker &worker = NodeExchangeWorker::instance();
    // The node-test thread calls these; each posts to the UI thread, where this object may be gone by then.
    QObject *receiver = worker.receiver();
    // The worker thread copies just the shared_ptr. The QPointer inside is read in the posted
    // calls, on the receiver's thread, where it shows whether the exchange still exists.
    const auto self = std::make_shared<QPointer<NodeExchange>>(this);
    const auto check = [receiver, self] {
        QMetaObject::invokeMethod(receiver, [self] {
            if (*self)
                (*self)->checkCurrent();
        }, Qt::QueuedConnection);
    };
    // With no stillCurrent there is nothing to ask, and the worker skips empty callbacks.
    if (m_request.stillCurrent) {
        job->connected = check;
        job->encrypted = check;
    }
    job->finished = [receiver, self](NodeExchangeJob::Result result) {
        QMetaObject::invokeMethod(receiver, [self, result = std::move(result)]() mutable {
            if (*self)
                (*self)->onFinished(std::move(result));
        }, Qt::QueuedConnection);
    };
    // Stored before submitting, because finish and the destructor cancel through this pointer.
    m_job = job;
    worker.submit(std::move(job));
}

void NodeExchange::onFinished(NodeExchangeJob::Result result)
{
    if (m_finished)
        return;
    if (result.outcome == NodeExchangeJob::Outcome::Answered) {
        // An answer counts only if the test is still current; a failure or timeout is passed on
        // without asking.
        if (!checkCurrent())
            return;
        NodeExchangeResult answered;
        answered.outcome = NodeExchangeResult::Outcome::Answered;
        answered.status = result.status;
        answered.body = std::move(result.body);
        finish(std::move(answered));
        return;
    }
    NodeExchangeResult failed;
    failed.outcome = result.outcome == NodeExchangeJob::Outcome::TimedOut ? NodeExchangeResult::Outcome::TimedOut
                                                                          : NodeExchangeResult::Outcome::Failed;
    failed.error = std::move(result.error);
    failed.connectError = result.connectError;
    finish(std::move(failed));
}

bool NodeExchange::checkCurrent()
{
    if (m_finished)
        return false;
    // A request without stillCurrent counts as current for its whole life.
    if (!m_request.stillCurrent || m_request.stillCurrent())
        return true;
    NodeExchangeResult result;
    result.outcome = NodeExchangeResult::Outcome::Superseded;
    result.error = QStringLiteral("Speed test cancelled");
    finish(std::move(result));
    return false;
}

void NodeExchange::fail(const QString &error, int connectError)
{
    NodeExchangeResult result;
    result.outcome = NodeExchangeResult::Outcome::Failed;
    result.error = error;
    result.connectError = connectError;
    finish(std::move(result));
}

// Marks the job cancelled on every end. Only a superseded exchange needs the wake, because for the
// other outcomes of a submitted job the worker has reported and closed its side.
void NodeExchange::finish(NodeExchangeResult result)
{
    if (m_finished)
        return;
    // Set before the result is resolved, so a call that comes back here during the resolution
    // returns at once.
    m_finished = true;
    if (m_lookupDeadline)
        m_lookupDeadline->stop();
    // An exchange still running on the node-test thread is closed there now.
    if (m_job && !m_job->cancelled.exchange(true) && result.outcome == NodeExchangeResult::Outcome::Superseded)
        NodeExchangeWorker::instance().wake();
    m_result.resolve(std::move(result));
}

}  // namespace mirrow::app
