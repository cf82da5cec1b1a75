/*
 * Sends one scrambled message over a TCP socket, collects the bytes until the server closes, and
 * turns them into a reply object or an error. exchangeMessage() drives the order: create(),
 * connect(), send(), await the reply, close(). Socket and timer handlers run on the event loop and
 * meet in complete(), where `m_completed` lets the first outcome win. Once the bytes are in, the
 * timer and the socket are dropped and decodeZpqReply() picks this thread or a worker by size.
 */
#include "zpq_connection.h"

#include <QMetaEnum>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "api/request_signer.h"
#include "decrypt_queue.h"
#include "zpq_exception.h"

namespace mirrow::app {
namespace {

// Inclusive: a reply of 65,536 bytes is still decoded on the calling thread, one of 65,537 tries
// for a slot.
constexpr qsizetype kInlineLimit = 65'536;
// At 524,287 bytes a reply may still be decoded here when no slot is free; at 524,288 it waits for
// a slot and a worker.
constexpr qsizetype kAlwaysWorkerFrom = 524'288;
// The most the socket holds unread: what arrives is taken in pieces no larger, so the size limit is checked
// before memory grows past it.
constexpr qint64 kSocketReadBufferBytes = 64 * 1024;

// The socket's error by its enumerator's name ("ConnectionRefusedError").
QString socketErrorName(const QTcpSocket *socket)
{
    const char *name = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(socket->error());
    return name ? QString::fromLatin1(name) : QStringLiteral("SocketException");
}

ZPQReply decodeHere(const QByteArray &bytes) { return replyFromBytes(descrambleReply(bytes)); }

QCoro::Task<ZPQReply> decodeInWorker(QByteArray bytes)
{
    // The lambda holds its own QByteArray, so the worker does not depend on this coroutine's
    // frame.
    QFuture<ZPQReply> future = QtConcurrent::run([bytes] { return decodeHere(bytes); });
    ZPQReply reply = co_await future;
    co_return reply;
}

}  // namespace

std::shared_ptr<ZPQConnection> ZPQConnection::create(QString host, int port,
                                                     std::optional<std::chrono::milliseconds> timeout,
                                                     qint64 maxReplyBytes)
{
    std::shared_ptr<ZPQConnection> connection(new ZPQConnection(std::move(host), port, timeout, maxReplyBytes));
    // Only after the shared_ptr exists: weak_from_this() is empty during construction, and the
    // time-out handler would then never find the connection.
    connection->startTimer();
    return connection;
}

ZPQConnection::ZPQConnection(QString host, int port, std::optional<std::chrono::milliseconds> timeout,
                             qint64 maxReplyBytes)
    : m_host(std::move(host)), m_port(port), m_timeout(timeout), m_maxReplyBytes(maxReplyBytes)
{
}

bool ZPQConnection::takeAvailable(QTcpSocket *socket)
{
    const QByteArray piece = socket->readAll();
    // Compares with the room left: with a limit of 100 and 90 held, a piece of 10 fits and one of
    // 11 fails the reply. The check comes before the append, so `m_buffer` stays within the limit.
    if (piece.size() > m_maxReplyBytes - m_buffer.size()) {
        m_buffer.clear();
        cancelTimer();
        destroySocket();
        if (!m_completed)
            completeWithError(QStringLiteral("6009"),
                              QStringLiteral("Reply larger than %1 bytes").arg(m_maxReplyBytes),
                              QStringLiteral("ReplyTooLargeException"));
        return false;
    }
    m_buffer.append(piece);
    return true;
}

ZPQConnection::~ZPQConnection() { close(); }

void ZPQConnection::startTimer()
{
    if (!m_timeout)
        return;
    m_timer = new QTimer();
    m_timer->setSingleShot(true);
    std::weak_ptr<ZPQConnection> weak = weak_from_this();
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->cancelTimer();
        if (!self->m_completed)
            self->completeWithError(QStringLiteral("6004"), QStringLiteral("Connection timeout"),
                                    QStringLiteral("TimeoutException"));
        self->destroySocket();
    });
    m_timer->start(*m_timeout);
}

void ZPQConnection::complete(ZPQReply reply)
{
    if (m_completed)
        return;
    // Set at once although the waiters resume later, so an error that arrives in between is
    // ignored.
    m_completed = true;
    // Waiters resume from the event loop, never inside a socket's or timer's own signal.
    QTimer::singleShot(0, [result = m_reply, reply = std::move(reply)]() mutable { result.resolve(std::move(reply)); });
}

void ZPQConnection::completeWithError(const QString &code, const QString &message, const QString &type)
{
    complete(ZPQReply::ofError(code, message, type));
}

QCoro::Task<> ZPQConnection::connect()
{
    // Keeps the connection alive while this coroutine is suspended, whatever the caller drops.
    auto self = shared_from_this();
    if (m_completed)
        co_return;
    auto *socket = new QTcpSocket();
    socket->setReadBufferSize(kSocketReadBufferBytes);
    m_socket = socket;
    AsyncResult<bool> opened;
    QObject::connect(socket, &QTcpSocket::connected, socket, [opened]() mutable {
        QTimer::singleShot(0, [opened]() mutable { opened.resolve(true); });
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [this, weak = weak_from_this(), socket, opened]() mutable {
                         auto alive = weak.lock();
                         // After send() this handler steps aside: the one connected there reports
                         // with code 6003 and lets a closing server pass.
                         if (!alive || m_reading)
                             return;
                         const QString text = socket->errorString();
                         if (!m_completed)
                             completeWithError(QStringLiteral("6001"), text, socketErrorName(socket));
                         QTimer::singleShot(0, [opened]() mutable { opened.resolve(false); });
                     });
    // Ends the wait when the timer completes the reply first.
    auto replyDone = m_reply;
    // No captures: a coroutine's parameters are copied into its frame, whereas captures live in
    // the lambda object, which may be gone when it resumes.
    auto waitForReply = [](AsyncResult<ZPQReply> done, AsyncResult<bool> openedResult) -> QCoro::Task<> {
        co_await done;
        openedResult.resolve(false);
    };
    auto watcher = waitForReply(replyDone, opened);
    socket->connectToHost(m_host, quint16(m_port));
    const bool isOpen = co_await opened;
    // The time-out can complete the reply after the socket opened but before this resumes, so both
    // are checked.
    if (!isOpen || m_completed) {
        close();
        co_return;
    }
}

void ZPQConnection::send(const ZPQMessage &message)
{
    // exchangeMessage() calls this after a failed connect() too; the reply then already holds the
    // error.
    if (m_completed || !m_socket)
        return;
    QTcpSocket *socket = m_socket;
    m_buffer.clear();
    m_reading = true;
    std::weak_ptr<ZPQConnection> weak = weak_from_this();
    QObject::connect(socket, &QIODevice::readyRead, socket, [weak, socket] {
        if (auto self = weak.lock())
            self->takeAvailable(socket);
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [weak, socket] {
                         const QAbstractSocket::SocketError error = socket->error();
                         auto self = weak.lock();
                         // The server closing the connection is how a reply ends, not a failure.
                         if (!self || error == QAbstractSocket::RemoteHostClosedError)
                             return;
                         if (!self->m_completed)
                             self->completeWithError(QStringLiteral("6003"), socket->errorString(),
                                                     socketErrorName(socket));
                     });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [weak, socket] {
        auto self = weak.lock();
        // The last bytes may still be unread when the connection closes. A false result means that
        // the size error is dealt with and the socket gone.
        if (!self || !self->takeAvailable(socket))
            return;
        QByteArray buffer = std::exchange(self->m_buffer, {});
        try {
            self->finish(std::move(buffer));
        } catch (const std::exception &e) {
            if (!self->m_completed)
                self->completeWithError(QStringLiteral("6003"), QString::fromStdString(e.what()),
                                        QStringLiteral("Exception"));
        }
    });
    try {
        const QByteArray bytes = scrambleRequest(message.wireText(currentMillis()));
        // write() returns -1 on an error, so this one comparison catches that and a partial write.
        if (socket->write(bytes) != bytes.size())
            throw std::runtime_error(socket->errorString().toStdString());
    } catch (const std::exception &e) {
        if (!m_completed)
            completeWithError(QStringLiteral("6002"), QString::fromStdString(e.what()), QStringLiteral("SocketException"));
    }
}

void ZPQConnection::finish(QByteArray buffer)
{
    // The timer ends before decoding, so a large reply gets a fresh `m_timeout` for its wait for a
    // slot: with 30 s, reading may take nearly 30 s and the wait up to 30 s more.
    cancelTimer();
    destroySocket();
    if (m_completed)
        return;
    if (buffer.isEmpty()) {
        completeWithError(QStringLiteral("6005"), QStringLiteral("Empty response"), QStringLiteral("EmptyResponse"));
        return;
    }
    decodeAndComplete(std::move(buffer));
}

QCoro::Task<> ZPQConnection::decodeAndComplete(QByteArray buffer)
{
    // finish() drops the returned task, so the coroutine itself holds the connection until it has
    // completed the reply.
    auto self = shared_from_this();
    std::optional<ZPQReply> reply;
    bool slotTimedOut = false;
    QString failure;
    try {
        // Bytes that do not decode come back as a reply with code 6006 or 6007, not as an
        // exception.
        reply = co_await decodeZpqReply(std::move(buffer), m_timeout);
    } catch (const DecryptTimeoutError &) {
        slotTimedOut = true;
    } catch (const std::exception &e) {
        failure = QString::fromStdString(e.what());
    }
    if (m_completed)
        co_return;
    if (slotTimedOut)
        completeWithError(QStringLiteral("6008"), QStringLiteral("Decrypt queue timeout"),
                          QStringLiteral("TimeoutException"));
    else if (reply)
        complete(std::move(*reply));
    else
        completeWithError(QStringLiteral("6003"), failure, QStringLiteral("Exception"));
}

void ZPQConnection::destroySocket()
{
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    // Cleared first, so a nested call finds nothing to do. Dropping the connections before abort()
    // keeps its signals from the handlers, and deleteLater() allows a call from inside one of the
    // socket's own signals.
    m_socket = nullptr;
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

void ZPQConnection::cancelTimer()
{
    if (!m_timer)
        return;
    QTimer *timer = m_timer;
    m_timer = nullptr;
    timer->stop();
    timer->deleteLater();
}

// Does not complete the reply: with socket and timer gone, a reply still being read stays open for
// whoever awaits it.
void ZPQConnection::close()
{
    destroySocket();
    cancelTimer();
}

QCoro::Task<ZPQReply> decodeZpqReply(QByteArray bytes, std::optional<std::chrono::milliseconds> timeout)
{
    const qsizetype n = bytes.size();
    if (n <= kInlineLimit)
        co_return decodeHere(bytes);
    auto &queue = DecryptQueue::current();
    if (n < kAlwaysWorkerFrom) {
        // A medium reply never waits: without a free slot it is cheaper to decode it here.
        if (!queue.tryAcquire())
            co_return decodeHere(bytes);
    } else {
        // Outside the try below: a wait that timed out took no slot and must not release one.
        co_await queue.acquire(timeout);
    }
    std::optional<ZPQReply> reply;
    std::exception_ptr failure;
    try {
        reply = co_await decodeInWorker(std::move(bytes));
    } catch (...) {
        // Held back so that the slot is released on success and failure alike before the exception
        // goes on.
        failure = std::current_exception();
    }
    queue.release();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*reply);
}

QCoro::Task<QJsonObject> exchangeMessage(QString host, int port, QString path, FieldMap fields,
                                         std::optional<std::chrono::milliseconds> timeout, qint64 maxReplyBytes)
{
    const ZPQMessage message{std::move(path), host, std::move(fields)};
    auto connection = ZPQConnection::create(host, port, timeout, maxReplyBytes);
    std::exception_ptr failure;
    std::optional<ZPQReply> reply;
    try {
        co_await connection->connect();
        connection->send(message);
        reply = co_await connection->reply();
    } catch (...) {
        failure = std::current_exception();
    }
    // Needed on failure as well: after a write error (6002) the socket and the timer are still
    // there.
    connection->close();
    if (failure)
        std::rethrow_exception(failure);
    if (reply->isError())
        throw ZPQException(reply->error);
    co_return QJsonObject{{QStringLiteral("data"), *reply->data}};
}

}  // namespace mirrow::app
