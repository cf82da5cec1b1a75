#include "node_exchange.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "api/tls/app_tls.h"

namespace mirrow::app {
namespace {

// The reply of a node is a small JSON object; reads stop at the reader's caps well before this.
constexpr qint64 kReadChunkBytes = 16 * 1024;

QString connectErrorText(int error)
{
    return QStringLiteral("Connection failed: %1 (errno %2)").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error);
}

}  // namespace

NodeExchange::NodeExchange(Request request) : m_request(std::move(request)) {}

NodeExchange::~NodeExchange()
{
    if (m_socket)
        m_socket->abort();
    else if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QCoro::Task<NodeExchangeResult> NodeExchange::run(Request request)
{
    auto *exchange = new NodeExchange(std::move(request));
    const AsyncResult<NodeExchangeResult> result = exchange->m_result;
    exchange->start();
    NodeExchangeResult outcome = co_await result;
    exchange->deleteLater();
    co_return outcome;
}

void NodeExchange::start()
{
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    m_deadline->setTimerType(Qt::PreciseTimer);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        NodeExchangeResult result;
        result.outcome = NodeExchangeResult::Outcome::TimedOut;
        result.error = QStringLiteral("Node test timed out");
        finish(std::move(result));
    });
    m_deadline->start(m_request.deadline);

    QHostAddress literal;
    if (literal.setAddress(m_request.target)) {
        connectTo(m_request.target);
        return;
    }
    QPointer<NodeExchange> self(this);
    QHostInfo::lookupHost(m_request.target, this, [this](const QHostInfo &info) {
        if (m_finished)
            return;
        if (info.addresses().isEmpty()) {
            fail(QStringLiteral("Host lookup failed: ") + info.errorString());
            return;
        }
        connectTo(info.addresses().first().toString());
    });
}

// The connection is made here rather than by the TLS socket so the operating system's own error of a failed
// connect (an address that is not available, say) is known exactly.
void NodeExchange::connectTo(const QString &address)
{
    const QHostAddress host(address);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(m_request.port);
        const Q_IPV6ADDR raw = host.toIPv6Address();
        std::memcpy(&v6->sin6_addr, &raw, sizeof raw);
        length = sizeof(sockaddr_in6);
    } else {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(m_request.port);
        v4->sin_addr.s_addr = htonl(host.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    m_descriptor = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_descriptor < 0) {
        fail(connectErrorText(errno), errno);
        return;
    }
    if (::connect(m_descriptor, reinterpret_cast<sockaddr *>(&storage), length) == 0) {
        startTls(std::exchange(m_descriptor, -1));
        return;
    }
    if (errno != EINPROGRESS) {
        fail(connectErrorText(errno), errno);
        return;
    }
    m_connectNotifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Write, this);
    connect(m_connectNotifier, &QSocketNotifier::activated, this, &NodeExchange::onConnectReady);
}

void NodeExchange::onConnectReady()
{
    m_connectNotifier->setEnabled(false);
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0) {
        fail(connectErrorText(error), error);
        return;
    }
    startTls(std::exchange(m_descriptor, -1));
}

void NodeExchange::startTls(int descriptor)
{
    if (!checkCurrent()) {
        ::close(descriptor);
        return;
    }
    m_socket = new QSslSocket(this);
    if (!m_socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        fail(m_socket->errorString());
        return;
    }
    QSslConfiguration configuration = AppTls::configuration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(configuration);
    m_socket->setPeerVerifyName(m_request.serverName);
    m_socket->setReadBufferSize(kReadChunkBytes);
    connect(m_socket, &QSslSocket::encrypted, this, [this] { onEncrypted(); });
    connect(m_socket, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), this, [this](const QList<QSslError> &errors) {
        fail(errors.isEmpty() ? QStringLiteral("TLS handshake failed") : errors.first().errorString());
    });
    connect(m_socket, &QIODevice::readyRead, this, &NodeExchange::onReadyRead);
    connect(m_socket, &QSslSocket::disconnected, this, [this] { onClosed(); });
    connect(m_socket, &QSslSocket::errorOccurred, this, [this] {
        if (m_socket->error() == QAbstractSocket::RemoteHostClosedError && m_socket->isEncrypted())
            onClosed();
        else
            fail(m_socket->errorString());
    });
    // The verify name is also the name the handshake sends (SNI).
    m_socket->startClientEncryption();
}

void NodeExchange::onEncrypted()
{
    if (!checkCurrent())
        return;
    m_socket->write(m_request.bytes);
}

void NodeExchange::onReadyRead()
{
    if (m_finished)
        return;
    while (m_socket->bytesAvailable() > 0 && !m_reader.done() && !m_reader.failed())
        m_reader.feed(m_socket->read(kReadChunkBytes));
    if (m_reader.failed()) {
        fail(m_reader.error());
        return;
    }
    if (m_reader.done() && checkCurrent()) {
        NodeExchangeResult result;
        result.outcome = NodeExchangeResult::Outcome::Answered;
        result.status = m_reader.status();
        result.body = m_reader.body();
        finish(std::move(result));
    }
}

void NodeExchange::onClosed()
{
    if (m_finished)
        return;
    if (m_socket)
        while (m_socket->bytesAvailable() > 0 && !m_reader.done() && !m_reader.failed())
            m_reader.feed(m_socket->read(kReadChunkBytes));
    m_reader.finish();
    if (m_reader.failed()) {
        fail(QStringLiteral("server down"));
        return;
    }
    onReadyRead();
}

bool NodeExchange::checkCurrent()
{
    if (m_finished)
        return false;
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

void NodeExchange::finish(NodeExchangeResult result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline->stop();
    if (m_connectNotifier)
        m_connectNotifier->setEnabled(false);
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    } else if (m_descriptor >= 0) {
        ::close(std::exchange(m_descriptor, -1));
    }
    m_result.resolve(std::move(result));
}

}  // namespace mirrow::app
