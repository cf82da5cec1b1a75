#include "unix_stream_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <utility>

namespace mirrow::host::platform {
namespace {

// One read takes at most this much from the kernel.
constexpr qsizetype kReadChunkBytes = 64 * 1024;
// Bytes held for a reader that has not taken them yet. Past this the socket stops reading until readAll(), so
// the rest waits in the kernel and the peer is slowed down instead of this buffer growing.
constexpr qsizetype kReadBufferLimit = 4 * kReadChunkBytes;
// A listener whose queue is full is asked again this often, for at most kConnectLimit.
constexpr auto kConnectRetry = std::chrono::milliseconds(50);
// A peer that has not accepted within this long counts as unreachable.
constexpr auto kConnectLimit = std::chrono::seconds(5);
constexpr int kConnectAttempts = int(kConnectLimit / kConnectRetry);

const QString kPeerClosed = QStringLiteral("the peer closed the connection");

QString systemError(int code)
{
    return qt_error_string(code);
}

}  // namespace

std::optional<uid_t> peerUserOf(int descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials))
        return std::nullopt;
    return credentials.uid;
}

UnixStreamSocket::UnixStreamSocket(QObject *parent) : QObject(parent) {}

UnixStreamSocket::~UnixStreamSocket()
{
    closeDescriptor();
}

template <typename Step>
void UnixStreamSocket::later(Step step)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation, step = std::move(step)]() mutable {
            if (generation == m_generation)
                step();
        },
        Qt::QueuedConnection);
}

void UnixStreamSocket::connectToPath(const QString &path)
{
    abort();
    m_errorString.clear();
    m_state = State::Connecting;
    m_address = QFile::encodeName(path);
    // The kernel takes the path with its terminating zero in sun_path; a longer one would name another file.
    if (m_address.isEmpty() || m_address.size() >= qsizetype(sizeof(sockaddr_un::sun_path)) ||
        m_address.contains('\0')) {
        later([this] { failConnecting(QStringLiteral("the socket path is empty or too long")); });
        return;
    }
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        const QString reason = systemError(errno);
        later([this, reason] { failConnecting(reason); });
        return;
    }
    m_connectAttempts = 0;
    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    connect(m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_state != State::Connecting)
            return;
        if (m_retryingConnect)
            tryConnect();
        else
            failConnecting(QStringLiteral("the peer did not accept the connection in time"));
    });
    tryConnect();
}

// Never emits: it runs inside connectToPath(), and its outcomes reach the owner from the event loop.
void UnixStreamSocket::tryConnect()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_address.constData(), size_t(m_address.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(m_address.size()) + 1);
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
        m_retryingConnect = false;
        later([this] { finishConnecting(); });
        return;
    }
    const int code = errno;
    if (code == EAGAIN && ++m_connectAttempts < kConnectAttempts) {
        m_retryingConnect = true;
        m_connectTimer->start(kConnectRetry);
        return;
    }
    if (code == EINPROGRESS || code == EINTR || code == EALREADY) {
        // The kernel completes it; the socket turns writable when it has.
        m_retryingConnect = false;
        m_connectTimer->start(kConnectLimit);
        m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
        connect(m_writeNotifier, &QSocketNotifier::activated, this,
                [this] { m_state == State::Connecting ? onConnectWritable() : onWritable(); });
        return;
    }
    const QString reason =
        code == EAGAIN ? QStringLiteral("the peer did not accept the connection in time") : systemError(code);
    later([this, reason] { failConnecting(reason); });
}

void UnixStreamSocket::onConnectWritable()
{
    int code = 0;
    socklen_t length = sizeof code;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &code, &length) != 0)
        code = errno;
    if (code != 0) {
        failConnecting(systemError(code));
        return;
    }
    m_writeNotifier->setEnabled(false);
    finishConnecting();
}

void UnixStreamSocket::finishConnecting()
{
    m_connectTimer->stop();
    m_state = State::Connected;
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &UnixStreamSocket::onReadable);
    if (!m_writeNotifier) {
        m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
        m_writeNotifier->setEnabled(false);
        connect(m_writeNotifier, &QSocketNotifier::activated, this, &UnixStreamSocket::onWritable);
    }
    emit connected();
}

void UnixStreamSocket::failConnecting(QString reason)
{
    closeDescriptor();
    m_errorString = std::move(reason);
    emit errorOccurred();
}

void UnixStreamSocket::onReadable()
{
    QString closedBecause;
    qsizetype arrived = 0;
    while (m_readBuffer.size() < kReadBufferLimit) {
        const qsizetype held = m_readBuffer.size();
        const qsizetype room = std::min(kReadChunkBytes, kReadBufferLimit - held);
        m_readBuffer.resize(held + room);
        const ssize_t got = ::recv(m_fd, m_readBuffer.data() + held, size_t(room), 0);
        const int code = errno;
        m_readBuffer.resize(held + std::max<qsizetype>(got, 0));
        if (got > 0) {
            arrived += got;
            continue;
        }
        if (got == 0) {
            closedBecause = kPeerClosed;
            break;
        }
        if (code == EINTR)
            continue;
        if (code != EAGAIN && code != EWOULDBLOCK)
            closedBecause = code == ECONNRESET ? kPeerClosed : systemError(code);
        break;
    }
    if (m_readBuffer.size() >= kReadBufferLimit)
        m_readNotifier->setEnabled(false);
    if (arrived > 0) {
        const QPointer<UnixStreamSocket> alive(this);
        const quint64 generation = m_generation;
        emit readyRead();
        if (!alive || generation != m_generation)
            return;
    }
    if (!closedBecause.isEmpty())
        dropByPeer(closedBecause);
}

QByteArray UnixStreamSocket::readAll()
{
    QByteArray bytes = std::exchange(m_readBuffer, {});
    // The buffer grew by whole read chunks; a reader that keeps the bytes (a frame reader's pending input)
    // would keep the unused room of every chunk with them.
    if (bytes.capacity() - bytes.size() >= kReadChunkBytes / 4)
        bytes.squeeze();
    if (m_readNotifier && m_state == State::Connected)
        m_readNotifier->setEnabled(true);
    return bytes;
}

qint64 UnixStreamSocket::write(const QByteArray &bytes)
{
    if (m_state != State::Connected || !m_sendError.isEmpty())
        return -1;
    // Drop what has gone out once it is most of the buffer, so a slow peer does not keep it all.
    if (m_writeOffset > 0 && m_writeOffset >= m_writeBuffer.size() / 2) {
        m_writeBuffer.remove(0, m_writeOffset);
        m_writeOffset = 0;
    }
    m_writeBuffer.append(bytes);
    flush();
    return bytes.size();
}

bool UnixStreamSocket::flush()
{
    if (m_state != State::Connected || !m_sendError.isEmpty() || bytesToWrite() == 0)
        return false;
    const qint64 before = bytesToWrite();
    switch (sendQueued()) {
    case SendResult::Done:
        m_writeNotifier->setEnabled(false);
        break;
    case SendResult::Pending:
        m_writeNotifier->setEnabled(true);
        break;
    case SendResult::Failed:
        // Reported from the event loop: the caller may be in the middle of its own work.
        later([this] { dropByPeer(m_sendError); });
        break;
    }
    return bytesToWrite() < before;
}

void UnixStreamSocket::onWritable()
{
    switch (sendQueued()) {
    case SendResult::Done:
        m_writeNotifier->setEnabled(false);
        break;
    case SendResult::Pending:
        break;
    case SendResult::Failed:
        dropByPeer(m_sendError);
        break;
    }
}

UnixStreamSocket::SendResult UnixStreamSocket::sendQueued()
{
    while (m_writeOffset < m_writeBuffer.size()) {
        // MSG_NOSIGNAL: a peer that has gone is an error to report, not a signal that ends the program.
        const ssize_t sent = ::send(m_fd, m_writeBuffer.constData() + m_writeOffset,
                                    size_t(m_writeBuffer.size() - m_writeOffset), MSG_NOSIGNAL);
        if (sent > 0) {
            m_writeOffset += sent;
            continue;
        }
        const int code = errno;
        if (sent < 0 && code == EINTR)
            continue;
        if (sent < 0 && (code == EAGAIN || code == EWOULDBLOCK))
            return SendResult::Pending;
        m_sendError = code == EPIPE || code == ECONNRESET ? kPeerClosed : systemError(code);
        return SendResult::Failed;
    }
    m_writeBuffer.clear();
    m_writeOffset = 0;
    return SendResult::Done;
}

void UnixStreamSocket::dropByPeer(QString reason)
{
    closeDescriptor();
    m_errorString = std::move(reason);
    const QPointer<UnixStreamSocket> alive(this);
    const quint64 generation = m_generation;
    emit errorOccurred();
    if (!alive || generation != m_generation)
        return;
    emit disconnected();
}

void UnixStreamSocket::abort()
{
    closeDescriptor();
    m_readBuffer.clear();
}

void UnixStreamSocket::closeDescriptor()
{
    ++m_generation;
    // Notifiers may be on the stack (this runs from their handlers), so they go later; disabled first, since
    // the descriptor they watch closes now and its number may be reused.
    for (QSocketNotifier **notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (!*notifier)
            continue;
        (*notifier)->setEnabled(false);
        (*notifier)->disconnect(this);
        (*notifier)->deleteLater();
        *notifier = nullptr;
    }
    if (m_connectTimer) {
        m_connectTimer->stop();
        m_connectTimer->disconnect(this);
        m_connectTimer->deleteLater();
        m_connectTimer = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_state = State::Unconnected;
    m_retryingConnect = false;
    m_writeBuffer.clear();
    m_writeOffset = 0;
    m_sendError.clear();
}

}  // namespace mirrow::host::platform
