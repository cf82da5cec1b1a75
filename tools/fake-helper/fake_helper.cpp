/*
 * Plays the helper service over a local socket, answering as a script tells it to. A connection
 * that passes the user and count checks gets a frame reader and a deadline; its bytes become
 * requests, which are checked against the method table, recorded, and then answered, held,
 * delayed, ignored or met with a disconnect or exit. A socket counts as live while it is in
 * m_peers, and callbacks look there before touching it. The mutex guards the script, records,
 * counters, log path and tunnel flag; m_peers and m_held are used without it, so they belong to
 * the server's own thread.
 */
#include "fake_helper.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include "helper/zpq_helper_methods.h"

namespace mirrow::fake {

using host::findHelperMethod;
using host::matchesKinds;
namespace xpc = host::xpc;

FakeHelperServer::FakeHelperServer(QString socketFolder, QString serviceName, QObject *parent)
    : QObject(parent),
      m_socketFolder(std::move(socketFolder)),
      m_serviceName(std::move(serviceName)),
      m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &FakeHelperServer::onNewConnection);
}

FakeHelperServer::~FakeHelperServer() { stop(); }

QString FakeHelperServer::socketPath() const
{
    return QDir(m_socketFolder).filePath(m_serviceName + QStringLiteral(".sock"));
}

// Calling it again while listening changes nothing and returns true. The error text is written
// only on failure, and the pointer may be null.
bool FakeHelperServer::start(QString *error)
{
    if (m_server->isListening())
        return true;
    // lstat does not follow links, so a symbolic link in place of the folder fails the S_ISDIR
    // test. The chmod comes last, after type and owner have been checked.
    const QByteArray folder = QFile::encodeName(m_socketFolder);
    struct stat info {};
    // Only this user may reach the socket: its folder is ours and closed to everybody else.
    if ((!QDir(m_socketFolder).exists() && !QDir().mkpath(m_socketFolder)) || ::lstat(folder.constData(), &info) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || ::chmod(folder.constData(), 0700) != 0) {
        if (error)
            *error = QStringLiteral("cannot make %1 a folder of this user only").arg(m_socketFolder);
        return false;
    }
    // A socket file left by a run that ended without stop() would make listen() fail because the
    // address is in use.
    QLocalServer::removeServer(socketPath());
    // Created owner-only: no moment in which the socket file has wider rights.
    const mode_t previousMask = ::umask(0177);
    // The mask clears all but the owner's read and write bits: 0777 & ~0177 is 0600. It applies to
    // the whole process, so it is put back straight after listen().
    const bool listening = m_server->listen(socketPath());
    ::umask(previousMask);
    if (!listening || ::chmod(QFile::encodeName(socketPath()).constData(), 0600) != 0) {
        if (error)
            *error = m_server->errorString();
        m_server->close();
        return false;
    }
    return true;
}

// May be called when not listening. Held replies stay queued, but if released later they find
// their socket gone and send nothing.
void FakeHelperServer::stop()
{
    dropConnections();
    if (m_server->isListening())
        m_server->close();
    QFile::remove(socketPath());
}

bool FakeHelperServer::isListening() const { return m_server->isListening(); }

void FakeHelperServer::dropConnections()
{
    // Works on a copy of the keys, because drop() removes entries from m_peers while the loop
    // runs.
    const QList<QLocalSocket *> sockets = m_peers.keys();
    for (QLocalSocket *socket : sockets)
        drop(socket);
}

// The entry leaves m_peers first and the signals are disconnected before abort(), so the
// disconnected handler cannot enter here again. Deletion is deferred because the caller may be
// running inside one of the socket's own signals.
void FakeHelperServer::drop(QLocalSocket *socket)
{
    const Peer peer = m_peers.take(socket);
    if (peer.deadline)
        peer.deadline->deleteLater();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// Also reached when a frame deadline passes, so one connection can count as both accepted and
// refused. Peers dropped for a bad request are not counted here.
void FakeHelperServer::refuse(QLocalSocket *socket)
{
    {
        QMutexLocker lock(&m_mutex);
        ++m_refused;
    }
    drop(socket);
}

// The kernel supplies the peer's user id through SO_PEERCRED, so the client cannot choose it. A
// socket that is already closed has descriptor -1 and is not admitted.
bool FakeHelperServer::admits(QLocalSocket *socket) const
{
    struct ucred peer {};
    socklen_t length = sizeof(peer);
    const auto descriptor = static_cast<int>(socket->socketDescriptor());
    return descriptor >= 0 && ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof(peer) && peer.uid == m_limits.servedUid;
}

// An empty name releases everything. Due replies leave m_held before any is sent, so sending
// cannot disturb the loop over the list; they go out in the order they were held.
void FakeHelperServer::releaseHeld(const QString &method)
{
    QList<std::function<void()>> due;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (method.isEmpty() || it->first == method) {
            due.append(it->second);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto &send : due)
        send();
}

FakeHelperScript FakeHelperServer::script() const
{
    QMutexLocker lock(&m_mutex);
    return m_script;
}

void FakeHelperServer::setScript(const FakeHelperScript &script)
{
    QMutexLocker lock(&m_mutex);
    m_script = script;
}

// The edit runs under the mutex, making read and change one step. It must not call the methods
// here that take the same mutex.
void FakeHelperServer::editScript(const std::function<void(FakeHelperScript &)> &edit)
{
    QMutexLocker lock(&m_mutex);
    edit(m_script);
}

QList<FakeHelperCall> FakeHelperServer::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QStringList FakeHelperServer::methods() const
{
    QMutexLocker lock(&m_mutex);
    QStringList names;
    for (const FakeHelperCall &call : m_calls)
        names.append(call.method);
    return names;
}

void FakeHelperServer::clearCalls()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}

// A running total that does not fall when clients leave; connections closed at once by
// closeOnAccept are included.
int FakeHelperServer::connectionsAccepted() const
{
    QMutexLocker lock(&m_mutex);
    return m_accepted;
}

int FakeHelperServer::connectionsRefused() const
{
    QMutexLocker lock(&m_mutex);
    return m_refused;
}

bool FakeHelperServer::tunnelUp() const
{
    QMutexLocker lock(&m_mutex);
    return m_tunnelUp;
}

void FakeHelperServer::setLogFile(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_logFile = path;
}

void FakeHelperServer::onNewConnection()
{
    // One signal may stand for several waiting clients, so the queue is emptied. The cap counts
    // live peers: with a cap of 2 and two connected, the third is refused.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Another user's client, or one past the cap, is never served.
        if (!admits(socket) || m_peers.size() >= m_limits.maxConnections) {
            m_peers.insert(socket, Peer{});
            refuse(socket);
            continue;
        }
        int connection = 0;
        bool closeAtOnce = false;
        {
            QMutexLocker lock(&m_mutex);
            connection = ++m_accepted;
            closeAtOnce = m_script.closeOnAccept;
        }
        if (closeAtOnce) {
            m_peers.insert(socket, Peer{connection});
            drop(socket);
            continue;
        }
        // Runs from the moment of acceptance, so a client that sends nothing is refused too.
        // onReadyRead does not restart a running timer, so sending a frame byte by byte gains no
        // time.
        auto *deadline = new QTimer(this);
        deadline->setSingleShot(true);
        deadline->setInterval(m_limits.frameDeadline);
        connect(deadline, &QTimer::timeout, this, [this, socket] {
            if (m_peers.contains(socket))
                refuse(socket);
        });
        deadline->start();
        m_peers.insert(socket, Peer{connection, std::make_shared<xpc::FrameReader>(), deadline});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (m_peers.contains(socket))
                drop(socket);
        });
    }
}

void FakeHelperServer::onReadyRead(QLocalSocket *socket)
{
    const auto found = m_peers.constFind(socket);
    if (found == m_peers.constEnd())
        return;
    // The copy shares ownership of the reader, which must outlive the map entry if handle() drops
    // this socket inside the loop.
    const Peer peer = found.value();
    peer.reader->append(socket->readAll());
    // Several requests can arrive in one read. Membership is tested again each round because a
    // scripted drop or exit may have removed the socket.
    while (m_peers.contains(socket)) {
        const std::optional<QByteArray> payload = peer.reader->next();
        if (!payload)
            break;
        const std::optional<xpc::XpcRequest> request = xpc::decodeRequest(*payload);
        // Conversion to Latin-1 loses other characters, so the selector found is compared with the
        // full original text before it is accepted.
        const host::HelperMethod *method = request ? findHelperMethod(QLatin1String(request->method.toLatin1())) : nullptr;
        // A peer that does not speak the protocol is dropped, as the real service does.
        if (!method || method->selector != request->method || !matchesKinds(request->args, method->argumentKinds)) {
            drop(socket);
            return;
        }
        handle(socket, peer.connection, request->id, QString(method->shortName()), request->args);
    }
    if (!m_peers.contains(socket))
        return;
    // Looked at only after the loop, so whole frames that came before the broken one are still
    // handled.
    if (peer.reader->failed()) {
        drop(socket);
        return;
    }
    // The deadline runs again only while a frame is under way; a client between requests may wait.
    if (!peer.reader->hasPartialFrame())
        peer.deadline->stop();
    else if (!peer.deadline->isActive())
        peer.deadline->start();
}

void FakeHelperServer::handle(QLocalSocket *socket, int connection, qint64 id, const QString &name,
                              const QJsonArray &args)
{
    // Recorded before the script is consulted, so calls that are dropped or left silent still
    // appear in calls(). When a name is in several lists, exit wins over drop, drop over silence,
    // and held over late.
    record({connection, name, args});
    const FakeHelperScript current = script();
    if (current.exitOn.contains(name)) {
        exitNow();
        return;
    }
    if (current.dropOn.contains(name)) {
        drop(socket);
        return;
    }
    if (current.silent.contains(name))
        return;
    // The reply is worked out now even if it is sent later: a held iosOn has already set the
    // tunnel flag, while a silent one returned above and left it alone.
    const QByteArray frame = xpc::encodeReply({id, replyFor(name)});
    QPointer<QLocalSocket> target(socket);
    // Two checks are needed: the pointer turns null once the socket is deleted, and m_peers shows
    // a drop whose deletion is still pending.
    auto send = [this, target, frame, name] {
        if (!target || !m_peers.contains(target.data()))
            return;
        target->write(frame);
        target->flush();
        // The exit waits for the next turn of the event loop, so this send finishes before stop()
        // removes the socket.
        if (name == QLatin1String("exitHelperWithCompletion"))
            QTimer::singleShot(0, this, [this] { exitNow(); });
    };
    // A method not listed gives -1 and is answered at once; a listed 0 still goes through the
    // event loop first.
    const int late = current.lateMs.value(name, -1);
    if (current.held.contains(name))
        m_held.append({name, send});
    else if (late >= 0)
        QTimer::singleShot(late, this, send);
    else
        send();
}

QJsonArray FakeHelperServer::replyFor(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    if (name == QLatin1String("resetDNSWithCompletion"))
        return {m_script.resetDnsSucceeds};
    if (name == QLatin1String("getVersionWithCompletion"))
        return {m_script.version, m_script.build};
    if (name == QLatin1String("access"))
        // The core it loads is its own fixed one; the path the caller sent is never used.
        return {m_script.grantAccess, QStringLiteral("fake-helper"), m_limits.corePath};
    if (name == QLatin1String("getTunnelVersion"))
        return {QStringLiteral("fake-helper-core")};
    if (name == QLatin1String("getStatusWithCompletion"))
        return {m_tunnelUp};
    // Sets the flag and falls through to the empty array at the end, so the caller learns the new
    // state only by asking for the status.
    if (name == QLatin1String("iosOn"))
        m_tunnelUp = true;
    if (name == QLatin1String("iosOff"))
        m_tunnelUp = false;
    if (name == QLatin1String("inAppUpdateWithPath")) {
        // Success is an array holding one null, not an empty array; a scripted text makes it an
        // error object with code 1.
        if (m_script.updateError.isEmpty())
            return {QJsonValue::Null};
        return {QJsonObject{{"domain", "FakeHelper"}, {"code", 1}, {"description", m_script.updateError}}};
    }
    return {};
}

void FakeHelperServer::record(const FakeHelperCall &call)
{
    QString logFile;
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(call);
        logFile = m_logFile;
    }
    if (!logFile.isEmpty()) {
        QFile file(logFile);
        if (file.open(QIODevice::Append)) {
            const QJsonObject line{{"connection", call.connection}, {"method", call.method}, {"args", call.args}};
            file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        }
    }
    // Emitted with the mutex released, so a directly connected slot may call calls() or
    // setScript(). A script set there already applies to this call, because handle() copies it
    // afterwards.
    emit callReceived(call.method);
}

// A set onExit replaces stop() entirely, so closing the server is then up to that callback.
void FakeHelperServer::exitNow()
{
    if (onExit)
        onExit();
    else
        stop();
}

}  // namespace mirrow::fake
