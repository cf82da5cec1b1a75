/*
 * Runs the link behind one connection as a state machine: idle, connecting, connected, and finally
 * invalid. A message is entered in m_pending under its id, and its frame is written at once or
 * held in m_outgoing until the link is up. Opening checks the folder, connects, then checks the
 * peer before the held frames go out. Replies are matched to pending entries by id. A dropped link
 * returns to idle and can open again, while an invalid one stays closed. Nothing here locks, so
 * calls that change state belong on the I/O thread.
 */
#include "xpc_link.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <algorithm>

#include "unix_stream_socket.h"

namespace mirrow::host::xpc {

// The reader takes its cap from the member, since the parameter has been moved from; m_settings
// must therefore be declared before m_reader.
XpcLink::XpcLink(QString serviceName, XpcSettings settings)
    : m_serviceName(std::move(serviceName)), m_settings(std::move(settings)), m_reader(m_settings.maxFramePayloadBytes)
{
}

QString XpcLink::socketPath() const
{
    // Folder "/run/demo" and name "helper" give "/run/demo/helper.sock".
    return QDir(m_settings.socketFolder).filePath(m_serviceName + QStringLiteral(".sock"));
}

QString XpcLink::describe(const char *what) const
{
    return QStringLiteral("The connection to service named %1 was %2").arg(m_serviceName, QLatin1String(what));
}

void XpcLink::resume()
{
    if (m_resumed || m_state == State::Invalid)
        return;
    m_resumed = true;
    // With nothing queued the link stays idle, and the first send() opens it.
    if (!m_outgoing.isEmpty())
        openLink();
}

void XpcLink::send(const QString &method, const QJsonArray &args, XpcReplyHandler reply, XpcErrorHandler error)
{
    if (m_state == State::Invalid) {
        if (error)
            error({kXpcConnectionInvalid, describe("invalidated.")});
        return;
    }
    const qint64 id = m_nextId++;
    // Registered before the link can open, because a failure inside openLink() must find this
    // entry to report its error.
    m_pending.insert(id, Pending{std::move(reply), std::move(error)});
    const QByteArray frame = encodeRequest({id, method, args});
    // The cap covers the payload only, so the header is taken off. Only this message fails; the
    // link and the other messages are untouched.
    if (frame.size() - kFrameHeaderBytes > m_settings.maxFramePayloadBytes) {
        Pending pending = m_pending.take(id);
        if (pending.error)
            pending.error({kXpcConnectionInvalid, QStringLiteral("The message %1 is too large to send.").arg(method)});
        return;
    }
    if (m_state == State::Connected) {
        m_socket->write(frame);
        return;
    }
    // While connecting, the frame waits for onConnected(); before resume(), it waits for that
    // call.
    m_outgoing.append(frame);
    if (m_state == State::Idle && m_resumed)
        openLink();
}

QString XpcLink::checkSocketFolder() const
{
    struct stat folder {};
    const QByteArray path = QFile::encodeName(m_settings.socketFolder);
    // lstat() does not follow a link in the last path component, so a symbolic link in place of
    // the folder fails the directory test below.
    if (m_settings.socketFolder.isEmpty() || ::lstat(path.constData(), &folder) != 0)
        return QStringLiteral("the service's socket folder does not exist");
    // Whoever can write to the folder could replace the socket in it. Mode 0755 passes; 0775 fails
    // on the group's write bit.
    if (!S_ISDIR(folder.st_mode) || folder.st_uid != m_settings.expectedPeerUid ||
        (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("the service's socket folder is not protected");
    struct stat socketFile {};
    const QByteArray socket = QFile::encodeName(socketPath());
    if (::lstat(socket.constData(), &socketFile) != 0)
        return QStringLiteral("the service is not listening");
    if (!S_ISSOCK(socketFile.st_mode))
        return QStringLiteral("the service's socket is not a socket");
    return {};
}

QString XpcLink::checkPeer() const
{
    // Asks about the connected descriptor, so the answer concerns the process actually reached and
    // not the owner of a path.
    const std::optional<uid_t> peer = platform::peerUserOf(int(m_socket->socketDescriptor()));
    if (!peer)
        return QStringLiteral("the service's credentials cannot be read");
    if (*peer != m_settings.expectedPeerUid)
        return QStringLiteral("the service is not run by the expected user");
    return {};
}

void XpcLink::openLink()
{
    // Repeated for every new link, including one opened after an interruption. A failure here runs
    // the error handlers of the queued messages before openLink() returns.
    if (const QString problem = checkSocketFolder(); !problem.isEmpty()) {
        invalidate(problem);
        return;
    }
    m_state = State::Connecting;
    m_socket = new platform::UnixStreamSocket(this);
    connect(m_socket, &platform::UnixStreamSocket::connected, this, &XpcLink::onConnected);
    connect(m_socket, &platform::UnixStreamSocket::errorOccurred, this, &XpcLink::onSocketError);
    connect(m_socket, &platform::UnixStreamSocket::disconnected, this, &XpcLink::onDisconnected);
    connect(m_socket, &platform::UnixStreamSocket::readyRead, this, &XpcLink::onReadyRead);
    m_socket->connectToPath(socketPath());
}

void XpcLink::onConnected()
{
    if (m_state != State::Connecting)
        return;
    if (const QString problem = checkPeer(); !problem.isEmpty()) {
        invalidate(problem);
        return;
    }
    m_state = State::Connected;
    // Sent in the order the messages were made. write() emits nothing, so no handler can change
    // m_outgoing during the loop.
    for (const QByteArray &frame : std::as_const(m_outgoing))
        m_socket->write(frame);
    m_outgoing.clear();
    // Bytes may have come in before the peer was verified; they are read only now.
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
}

void XpcLink::onSocketError()
{
    // A link that never came up means the service cannot be reached; a drop of an established link
    // arrives as a disconnection.
    if (m_state == State::Connecting)
        invalidate(m_socket->errorString());
}

void XpcLink::onDisconnected()
{
    // Only a link that was verified and up may be opened again later; a close before that ends the
    // connection for good.
    if (m_state == State::Connected)
        interrupt();
    else if (m_state == State::Connecting)
        invalidate(QStringLiteral("the service closed the connection"));
}

void XpcLink::onReadyRead()
{
    // Until the peer is verified the bytes stay in the socket's buffer, and onConnected() calls
    // back here for them.
    if (m_state != State::Connected)
        return;
    m_reader.append(m_socket->readAll());
    // One read can bring several frames. The state is tested each turn because reply handlers run
    // inside this loop.
    while (m_state == State::Connected) {
        const std::optional<QByteArray> payload = m_reader.next();
        if (!payload)
            break;
        const std::optional<XpcReply> reply = decodeReply(*payload);
        if (!reply) {
            invalidate(QStringLiteral("the service sent a message that could not be read"));
            return;
        }
        // Each message is answered once: a second reply with the same id, or one for a message that has
        // already failed, finds nothing.
        auto found = m_pending.find(reply->id);
        if (found == m_pending.end())
            continue;
        // Taken out of the table before the handler runs: a handler that sends would insert into
        // m_pending and could make `found` invalid.
        Pending pending = std::move(found.value());
        m_pending.erase(found);
        if (pending.reply)
            pending.reply(reply->reply);
    }
    // Replies framed before the bad length have been delivered by now; what is still pending
    // fails.
    if (m_reader.failed())
        invalidate(QStringLiteral("the service sent %1").arg(m_reader.errorText()));
}

void XpcLink::closeSocket()
{
    if (!m_socket)
        return;
    platform::UnixStreamSocket *socket = m_socket;
    // Signals are cut before the abort, and deletion is deferred because this may run inside one
    // of the socket's own signals.
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    // A fresh reader drops any partial frame, which would otherwise be joined to the first bytes
    // of the next link.
    m_reader = FrameReader(m_settings.maxFramePayloadBytes);
}

void XpcLink::failPending(int code, const QString &description)
{
    QHash<qint64, Pending> pending;
    // Swapped out first, so a message sent from an error handler lands in the new table and is not
    // failed with the old ones.
    pending.swap(m_pending);
    // Frames not yet written belong to messages that fail here; left in place, they would go out
    // on the next link.
    m_outgoing.clear();
    QList<qint64> ids = pending.keys();
    // QHash keeps no order; ids grow with each message, so sorting reports the errors in sending
    // order.
    std::sort(ids.begin(), ids.end());
    for (qint64 id : ids) {
        if (pending[id].error)
            pending[id].error({code, description});
    }
}

void XpcLink::interrupt()
{
    closeSocket();
    // Idle before the handlers run, so a message sent from one of them can open a new link. A
    // failed message may already have been carried out, as only its reply is known to be lost.
    m_state = State::Idle;
    failPending(kXpcConnectionInterrupted, describe("interrupted."));
    if (m_onInterrupted)
        m_onInterrupted();
}

void XpcLink::invalidate(const QString &reason)
{
    if (m_state == State::Invalid)
        return;
    qWarning().noquote() << "xpc:" << m_serviceName << "invalidated:" << reason;
    closeSocket();
    // Set before any handler runs, so a nested invalidate() returns at once and a nested send()
    // fails immediately.
    m_state = State::Invalid;
    failPending(kXpcConnectionInvalid, describe("invalidated: ") + reason + QLatin1Char('.'));
    // The handlers are released once they have run, with whatever they hold.
    std::function<void()> onInvalidated = std::move(m_onInvalidated);
    // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
    m_onInvalidated = nullptr;
    m_onInterrupted = nullptr;
    if (onInvalidated)
        onInvalidated();
}

void XpcLink::shutDown()
{
    // Handlers and pending messages are dropped uncalled before the socket closes, which keeps the
    // release of a connection silent.
    m_onInvalidated = nullptr;
    m_onInterrupted = nullptr;
    m_pending.clear();
    m_outgoing.clear();
    closeSocket();
    m_state = State::Invalid;
}

}  // namespace mirrow::host::xpc
