/*
 * Holds the framed JSON conversation with the extension for one configuration over a Unix socket.
 * A connection goes from idle through connecting and greeting to ready, which it reaches with the
 * first valid status frame. Start and message requests then carry a sequence number, by which the
 * replies find their handlers. A broken connection goes through a single teardown, fail(), which
 * answers whoever is waiting and returns to idle, so that connectIfNeeded() can try again.
 */
#include "tunnel_provider_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QJsonArray>

#include "unix_stream_socket.h"

namespace mirrow::host::tunnelprovider {
namespace {

// The extension answers "hello" with its status at once; a silent one counts as unreachable.
constexpr auto kGreetingLimit = std::chrono::seconds(2);

// Disconnecting counts here, unlike in the hub's similar check: once the connection is lost no
// frame could end that state, so fail() has to.
bool linkIsRunning(VpnStatus status) {
    return status == VpnStatus::Connecting || status == VpnStatus::Connected ||
           status == VpnStatus::Reasserting || status == VpnStatus::Disconnecting;
}

// The extension receives the session token: it must run as this user.
bool peerIsSameUser(const platform::UnixStreamSocket *socket) {
    return platform::peerUserOf(int(socket->socketDescriptor())) == geteuid();
}

}  // namespace

Link::Link(QString identifier, QString socketPath, std::shared_ptr<LinkState> state, StatusChanged onChange,
           QObject *parent)
    : QObject(parent),
      m_identifier(std::move(identifier)),
      m_socketPath(std::move(socketPath)),
      m_state(std::move(state)),
      m_onChange(std::move(onChange)) {
    // The timer starts once the socket is connected, so the limit covers only the wait for the
    // first status frame.
    m_greetingTimer.setSingleShot(true);
    m_greetingTimer.setInterval(kGreetingLimit);
    connect(&m_greetingTimer, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("The packet-tunnel extension did not answer")); });
}

Link::~Link() = default;

void Link::connectIfNeeded(std::function<void(bool ready)> settled) {
    if (m_phase == Phase::Ready) {
        settled(true);
        return;
    }
    // The waiter is queued before the phase is checked, so calls made during an attempt join it:
    // two callers in a row cause one connection, and both are told its result.
    m_settleWaiters.append(std::move(settled));
    if (m_phase != Phase::Idle) return;
    if (m_socketPath.isEmpty()) {
        m_lastError = QStringLiteral("No packet-tunnel extension is installed");
        settle(false);
        return;
    }
    m_phase = Phase::Connecting;
    m_socket = new platform::UnixStreamSocket(this);
    connect(m_socket, &platform::UnixStreamSocket::connected, this, &Link::onConnected);
    connect(m_socket, &platform::UnixStreamSocket::readyRead, this, &Link::onReadable);
    connect(m_socket, &platform::UnixStreamSocket::errorOccurred, this, [this] {
        fail(QStringLiteral("The packet-tunnel extension is not reachable: %1").arg(m_socket->errorString()));
    });
    connect(m_socket, &platform::UnixStreamSocket::disconnected, this,
            [this] { fail(QStringLiteral("The packet-tunnel extension closed the connection")); });
    // The signals are connected before this call so that a result reported during it is not
    // missed.
    m_socket->connectToPath(m_socketPath);
}

void Link::onConnected() {
    // The check comes before the greeting, so nothing is written to a process of another user.
    if (!peerIsSameUser(m_socket)) {
        fail(QStringLiteral("The packet-tunnel extension runs as another user"));
        return;
    }
    m_phase = Phase::Greeting;
    m_greetingTimer.start();
    write(QJsonObject{{"type", "hello"}, {"configuration", m_identifier}});
}

void Link::onReadable() {
    if (!m_socket) return;
    m_reader.append(m_socket->readAll());
    // One read may bring several frames or only part of one; the remainder stays in the reader.
    // Handling a frame can end in fail(), which clears m_socket, so it is tested again on each
    // round.
    while (m_socket) {
        auto frame = m_reader.next();
        if (!frame) break;
        handleFrame(*frame);
    }
    if (m_reader.failed()) fail(QStringLiteral("The packet-tunnel extension sent a malformed frame"));
}

void Link::handleFrame(const QJsonObject &frame) {
    const QString type = frame.value("type").toString();
    if (type == QLatin1String("status")) {
        // A missing or non-numeric status becomes -1 so that it is not mistaken for 0. The range
        // check keeps the cast below within the enumerators.
        const int status = frame.value("status").toInt(-1);
        if (status < int(VpnStatus::Invalid) || status > int(VpnStatus::Disconnecting)) {
            fail(QStringLiteral("The packet-tunnel extension sent an unknown status"));
            return;
        }
        // The status is stored before the waiters run, so they already read the reported value.
        setStatus(VpnStatus(status));
        if (m_phase == Phase::Greeting) {
            m_phase = Phase::Ready;
            m_greetingTimer.stop();
            settle(true);
        }
        return;
    }
    if (type != QLatin1String("reply")) return;
    const auto pending = m_pending.find(frame.value("seq").toInteger());
    // A reply whose number is not pending, such as a second reply to the same request, is ignored.
    if (pending == m_pending.end()) return;
    // The entry is copied and removed before its handler runs, because the handler may issue a new
    // request and so change the hash, which would invalidate the iterator.
    const Pending request = *pending;
    m_pending.erase(pending);
    if (request.start) {
        if (frame.value("error").isObject()) {
            const QJsonObject error = frame.value("error").toObject();
            request.start(TunnelError{error.value("domain").toString(), error.value("code").toInteger(),
                                      error.value("description").toString()});
        } else {
            request.start(std::nullopt);
        }
        return;
    }
    if (!frame.value("data").isString()) {
        request.response(std::nullopt);
        return;
    }
    // Strict decoding turns damaged base64 into no response instead of partial bytes. "aGk="
    // arrives as "hi", and an empty string as an empty response, which differs from none.
    auto decoded = QByteArray::fromBase64Encoding(frame.value("data").toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    request.response(decoded ? std::optional<QByteArray>(*decoded) : std::nullopt);
}

void Link::start(const QVariantMap &options, TunnelCompletion completion) {
    if (m_phase != Phase::Ready) {
        completion(
            vpnError(kVpnConnectionFailed, QStringLiteral("The packet-tunnel extension is not connected")));
        return;
    }
    // Start and send draw from one counter that is not reset on reconnect, so a number names one
    // request: with a start as 1 and a message as 2, the replies may come in either order.
    const qint64 seq = m_nextSeq++;
    m_pending.insert(seq, Pending{std::move(completion), {}});
    write(QJsonObject{{"type", "start"}, {"seq", seq}, {"options", QJsonObject::fromVariantMap(options)}});
}

void Link::stop() {
    // A stop carries no sequence number and has no completion; its effect shows in later status
    // frames.
    if (m_phase == Phase::Ready) write(QJsonObject{{"type", "stop"}});
}

void Link::send(const QByteArray &message, TunnelProviderSession::ResponseHandler handler) {
    if (m_phase != Phase::Ready) {
        handler(std::nullopt);
        return;
    }
    const qint64 seq = m_nextSeq++;
    m_pending.insert(seq, Pending{{}, std::move(handler)});
    // Base64 is needed because a JSON string cannot hold arbitrary bytes.
    write(QJsonObject{{"type", "message"}, {"seq", seq}, {"data", QString::fromLatin1(message.toBase64())}});
}

void Link::write(const QJsonObject &frame) {
    // Hand the frame to the socket at once: a stop must not wait in a buffer that a shutdown would discard.
    if (m_socket) {
        m_socket->write(tunnelwire::encodeFrame(frame));
        m_socket->flush();
    }
}

void Link::fail(const QString &reason) {
    if (m_phase == Phase::Idle && !m_socket) return;
    m_lastError = reason;
    if (m_socket) {
        // The signals are cut first so that abort() cannot lead back into this method. Deletion is
        // deferred because this often runs inside a signal of that same socket.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_greetingTimer.stop();
    m_reader = tunnelwire::FrameReader();
    m_phase = Phase::Idle;
    // The requests are moved out, and the phase is already idle, before any callback runs. A
    // callback may therefore connect again without its new work being failed along with the old.
    const auto pending = std::exchange(m_pending, {});
    settle(false);
    // Without its extension the tunnel is down, whatever was last reported.
    if (linkIsRunning(m_state->load())) setStatus(VpnStatus::Disconnected);
    // The requests come from a hash, so they are answered in no particular order.
    for (const Pending &request : pending) {
        if (request.start)
            request.start(vpnError(kVpnConnectionFailed, reason));
        else
            request.response(std::nullopt);
    }
}

void Link::settle(bool ready) {
    // Taking the list out first makes each waiter run once, and lets a waiter call
    // connectIfNeeded() without changing the list being walked.
    const auto waiters = std::exchange(m_settleWaiters, {});
    for (const auto &waiter : waiters) waiter(ready);
}

void Link::setStatus(VpnStatus status) {
    // The exchange returns the previous value, so a repeated status causes no notification:
    // Connected reported twice in a row notifies once.
    if (m_state->status.exchange(int(status), std::memory_order_acq_rel) != int(status) && m_onChange)
        m_onChange();
}

}  // namespace mirrow::host::tunnelprovider
