/*
 * Stands in for a VPN tunnel extension and its system status, over two local sockets: one for the
 * host's tunnel connections, one for a test that steers them. Both carry JSON objects behind a
 * 4-byte length, and onReadable() cuts the stream into frames and passes each on by the kind of
 * socket. A tunnel client first says hello with its configuration, then starts, stops or sends
 * messages; status changes go to the clients of that configuration. Control commands change the
 * script that the tunnel handlers consult, read back what was recorded, or force a status. It all
 * runs on one event loop, so the shared maps need no lock.
 */
#include "fake_tunnel.h"

#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QUuid>
#include <QtEndian>

namespace mirrow::fake {
namespace {

// Upper bound for the body of a received frame, 4 MiB; a larger announced length ends the
// connection instead of being buffered.
constexpr quint32 kMaxFrame = 4u * 1024u * 1024u;

// The numbers go over the wire as they are and follow NEVPNStatus of the NetworkExtension
// framework, so they must not be renumbered.
enum Status {
    kInvalid = 0,
    kDisconnected = 1,
    kConnecting = 2,
    kConnected = 3,
    kReasserting = 4,
    kDisconnecting = 5
};

// The options every start must carry; the extension cannot build a tunnel without them.
const char *const kRequiredOptions[] = {"app",
                                        "ip",
                                        "port",
                                        "hive",
                                        "dnsProtocol",
                                        "uploadSpeedLimit",
                                        "downloadSpeedLimit",
                                        "ipv6Enable",
                                        "uid",
                                        "token",
                                        "device",
                                        "version",
                                        "force",
                                        "rules",
                                        "deviceApp",
                                        "deviceName",
                                        "deviceBrand",
                                        "deviceModel",
                                        "deviceOsVersion"};

// The length counts the body only, not its own four bytes: {"ok":true} has 11 bytes and is
// preceded by 00 00 00 0B.
QByteArray frameOf(const QJsonObject &object) {
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    return frame + body;
}

QJsonObject optionError(const QString &text) {
    return QJsonObject{{"domain", "NEVPNErrorDomain"}, {"code", 1}, {"description", text}};
}

}  // namespace

FakeTunnel::FakeTunnel(QObject *parent) : QObject(parent) {}

FakeTunnel::~FakeTunnel() = default;

// Each tuple holds the address of a member, so the loop fills in m_tunnelServer and
// m_controlServer themselves. The flag tells accept() which kind of client a server brings.
bool FakeTunnel::listen(const QString &socketPath, const QString &controlPath, QString *error) {
    for (auto [server, path, control] :
         {std::tuple{&m_tunnelServer, socketPath, false}, std::tuple{&m_controlServer, controlPath, true}}) {
        // A socket file left by an earlier run would make listen() fail because the address is in
        // use.
        QLocalServer::removeServer(path);
        *server = new QLocalServer(this);
        // Only this user may connect: the host sends its session token here.
        (*server)->setSocketOptions(QLocalServer::UserAccessOption);
        if (!(*server)->listen(path)) {
            if (error) *error = QStringLiteral("cannot listen on %1: %2").arg(path, (*server)->errorString());
            return false;
        }
        // The lambda needs plain copies of the pointer and the flag, as the tuple is gone when a
        // connection arrives.
        QLocalServer *listening = *server;
        connect(listening, &QLocalServer::newConnection, this,
                [this, listening, isControl = control] { accept(listening, isControl); });
    }
    return true;
}

void FakeTunnel::accept(QLocalServer *server, bool control) {
    // Several connections may be waiting behind one signal, so all pending ones are taken.
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        m_clients.insert(socket, Client{{}, {}, control});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // abort() emits this signal before it returns, so a client's entry can vanish in the
        // middle of a handler. The socket itself is deleted later because it is still emitting the
        // signal.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_clients.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeTunnel::onReadable(QLocalSocket *socket) {
    auto found = m_clients.find(socket);
    if (found == m_clients.end()) return;
    found->buffer.append(socket->readAll());
    while (true) {
        // Looked up anew on each pass: handling the previous frame may have aborted the socket and
        // removed its entry, which leaves the old iterator invalid.
        found = m_clients.find(socket);
        if (found == m_clients.end() || found->buffer.size() < 4) return;
        const quint32 length = qFromBigEndian<quint32>(found->buffer.constData());
        // With a bad length there is no way to find where the next frame begins, so the connection
        // is given up.
        if (length == 0 || length > kMaxFrame) {
            socket->abort();
            return;
        }
        // Waits for the rest of the body. With a length of 11 the frame is handled once 15 bytes
        // are there, and those 15 are then removed.
        if (quint32(found->buffer.size() - 4) < length) return;
        const QJsonDocument document = QJsonDocument::fromJson(found->buffer.mid(4, length));
        // Removed before the frame is handled, since `found` may no longer be valid afterwards.
        found->buffer.remove(0, qsizetype(length) + 4);
        if (!document.isObject()) {
            socket->abort();
            return;
        }
        // A control command gets exactly one answer, sent after its effects; a forced status
        // therefore reaches the tunnel clients' sockets before the answer is written.
        if (found->control)
            send(socket, handleControl(document.object()));
        else
            handleTunnelFrame(socket, *found, document.object());
    }
}

void FakeTunnel::handleTunnelFrame(QLocalSocket *socket, Client &client, const QJsonObject &frame) {
    const QString type = frame.value("type").toString();
    if (type == QLatin1String("hello")) {
        // Ties the socket to a configuration; a later hello can change it. The current status goes
        // back at once, so a client that reconnects learns the state without waiting for a change.
        client.configuration = frame.value("configuration").toString();
        send(socket, QJsonObject{{"type", "status"}, {"status", statusOf(client.configuration)}});
        return;
    }
    // A copy, because start() and message() may abort the socket, which removes the entry that
    // `client` refers to while they still use the name.
    const QString configuration = client.configuration;
    // Anything sent before a hello that names a configuration ends the connection. Later on, a
    // frame of unknown type is ignored without a reply.
    if (configuration.isEmpty()) {
        socket->abort();
        return;
    }
    if (type == QLatin1String("start"))
        start(socket, configuration, frame);
    else if (type == QLatin1String("stop"))
        stop(configuration);
    else if (type == QLatin1String("message"))
        message(socket, configuration, frame);
}

// The request is recorded before the script is consulted, so the records also show starts that
// were dropped, stalled or refused. If several faults are set, dropping wins over stalling,
// stalling over the scripted error, and that over the check of the options.
void FakeTunnel::start(QLocalSocket *socket, const QString &configuration, const QJsonObject &frame) {
    const QJsonObject options = frame.value("options").toObject();
    m_records.append(QJsonObject{{"kind", "start"}, {"configuration", configuration}, {"options", options}});
    if (m_script.dropOnStart) {
        socket->abort();
        return;
    }
    if (m_script.stallStart) return;
    // Echoes the request's "seq" so the client can match the reply to its request.
    QJsonObject reply{{"type", "reply"}, {"seq", frame.value("seq")}};
    if (m_script.startError) {
        reply.insert("error", *m_script.startError);
        send(socket, reply);
        return;
    }
    for (const char *key : kRequiredOptions) {
        // Each option must be a JSON string: a port sent as a number counts as missing. The error
        // names the first option that fails, in the order of the list.
        if (!options.value(QLatin1String(key)).isString()) {
            reply.insert("error",
                         optionError(QStringLiteral("missing start option %1").arg(QLatin1String(key))));
            send(socket, reply);
            return;
        }
    }
    // A reply without "error" means the start was accepted. It goes out before the connecting
    // status, so the client that asked sees them in that order.
    send(socket, reply);
    const int current = statusOf(configuration);
    // A start while connecting, connected or reasserting is accepted but changes nothing. During a
    // disconnect it takes over, as setStatus() makes the pending change to disconnected stale.
    if (current == kDisconnected || current == kInvalid || current == kDisconnecting) {
        setStatus(configuration, kConnecting);
        // With stallConnect the status stays at connecting until something else changes it, such
        // as a stop or a control command.
        if (!m_script.stallConnect) scheduleStatus(configuration, kConnected, m_script.connectDelayMs);
    }
}

// A stop gets no reply; the status frames are its only answer. When the tunnel is not up or coming
// up it is recorded and nothing is sent.
void FakeTunnel::stop(const QString &configuration) {
    m_records.append(QJsonObject{{"kind", "stop"}, {"configuration", configuration}});
    const int current = statusOf(configuration);
    if (current == kConnecting || current == kConnected || current == kReasserting) {
        setStatus(configuration, kDisconnecting);
        scheduleStatus(configuration, kDisconnected, m_script.disconnectDelayMs);
    }
}

// The payload arrives as base64. Its text is recorded even when it is not JSON; the parsed form is
// added only for an object.
void FakeTunnel::message(QLocalSocket *socket, const QString &configuration, const QJsonObject &frame) {
    const QByteArray data = QByteArray::fromBase64(frame.value("data").toString().toLatin1());
    QJsonObject record{
        {"kind", "message"}, {"configuration", configuration}, {"raw", QString::fromUtf8(data)}};
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (document.isObject()) record.insert("message", document.object());
    m_records.append(record);
    if (m_script.dropOnMessage) {
        socket->abort();
        return;
    }
    if (m_script.stallMessages) return;
    QJsonObject reply{{"type", "reply"}, {"seq", frame.value("seq")}};
    // Data that is not an object gives an empty object here and so gets the plain acknowledgement
    // too.
    if (document.object().value("cmd").toString() != QLatin1String("stun")) {
        reply.insert("data", QString::fromLatin1(QByteArray(R"({"ok":true})").toBase64()));
        send(socket, reply);
        return;
    }
    const QJsonObject answer = stunAnswer(document.object());
    // Without "data" the client gets a reply that carries no payload, which differs from the
    // "empty" mode, where "data" is an empty text.
    if (answer.contains("data")) reply.insert("data", answer.value("data"));
    send(socket, reply);
}

// Returns an object whose "data" is the base64 payload, or an empty object for "none". The early
// modes break the answer at one level each: no bytes, text that is not JSON, bytes that are not
// UTF-8, and valid JSON of the wrong kind.
QJsonObject FakeTunnel::stunAnswer(const QJsonObject &request) const {
    const QString mode = m_script.stunReply;
    auto encoded = [](const QByteArray &bytes) {
        return QJsonObject{{"data", QString::fromLatin1(bytes.toBase64())}};
    };
    auto json = [&](const QJsonDocument &document) {
        return encoded(document.toJson(QJsonDocument::Compact));
    };
    if (mode == QLatin1String("none")) return {};
    if (mode == QLatin1String("empty")) return encoded(QByteArray());
    if (mode == QLatin1String("garbage")) return encoded("<html>busy</html>");
    if (mode == QLatin1String("unreadable")) return encoded("\xff\xfe{");
    if (mode == QLatin1String("array")) return json(QJsonDocument(QJsonArray{request.value("id")}));
    QJsonObject reply{{"id", request.value("id")}};
    // Only the id is wrong here; the reply still carries an address like a normal one, so the
    // client has to compare ids to notice.
    if (mode == QLatin1String("mismatch"))
        reply.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (mode == QLatin1String("error")) {
        reply.insert("error", m_script.stunError);
    } else {
        // Reached by "mismatch" and by any mode not named above. Both addresses come from ranges
        // reserved for documentation, and the port is sent as text.
        reply.insert("ip", request.value("prefer_ipv6").toBool() ? "2001:db8::23" : "198.51.100.23");
        reply.insert("port", "40123");
        reply.insert("server", request.value("server"));
    }
    return json(QJsonDocument(reply));
}

QJsonObject FakeTunnel::handleControl(const QJsonObject &command) {
    const QString cmd = command.value("cmd").toString();
    QJsonObject answer{{"ok", true}};
    if (cmd == QLatin1String("script")) {
        // Only the keys present in the command change, so settings from several script commands
        // add up until a reset. An object sets the start error; any other value, such as null,
        // clears it.
        if (command.contains("startError")) {
            const QJsonValue error = command.value("startError");
            m_script.startError = error.isObject() ? std::optional(error.toObject()) : std::nullopt;
        }
        const std::pair<const char *, bool *> flags[] = {
            {"stallStart", &m_script.stallStart},       {"dropOnStart", &m_script.dropOnStart},
            {"stallConnect", &m_script.stallConnect},   {"stallMessages", &m_script.stallMessages},
            {"dropOnMessage", &m_script.dropOnMessage},
        };
        for (const auto &[name, flag] : flags) {
            // A value that is not a boolean reads as false and switches the flag off.
            if (command.contains(QLatin1String(name))) *flag = command.value(QLatin1String(name)).toBool();
        }
        if (command.contains("stunReply")) m_script.stunReply = command.value("stunReply").toString();
        if (command.contains("stunError")) m_script.stunError = command.value("stunError").toString();
        if (command.contains("connectDelayMs"))
            m_script.connectDelayMs = command.value("connectDelayMs").toInt();
        if (command.contains("disconnectDelayMs"))
            m_script.disconnectDelayMs = command.value("disconnectDelayMs").toInt();
    } else if (cmd == QLatin1String("reset")) {
        // The connected clients stay and are sent no status frame; their configurations read as
        // disconnected from here on.
        m_script = FakeTunnelScript();
        m_records = QJsonArray();
        m_status.clear();
        m_generation.clear();
    } else if (cmd == QLatin1String("records")) {
        answer.insert("records", m_records);
    } else if (cmd == QLatin1String("tunnels")) {
        QJsonObject tunnels;
        // Lists the configurations that have been given a status; a hello alone does not add one.
        for (auto it = m_status.cbegin(); it != m_status.cend(); ++it) tunnels.insert(it.key(), it.value());
        answer.insert("tunnels", tunnels);
    } else if (cmd == QLatin1String("setStatus")) {
        const int status = command.value("status").toInt();
        // Without "configuration" the status applies to each one known so far. A named one need
        // not be known: setStatus() adds it. keys() returns a copy, so the loop does not depend on
        // m_status staying unchanged.
        const QStringList targets = command.contains("configuration")
                                        ? QStringList{command.value("configuration").toString()}
                                        : m_status.keys();
        for (const QString &configuration : targets) setStatus(configuration, status);
    } else if (cmd == QLatin1String("drop")) {
        dropAll();
    } else {
        answer = QJsonObject{{"ok", false}, {"error", QStringLiteral("unknown command %1").arg(cmd)}};
    }
    return answer;
}

void FakeTunnel::setStatus(const QString &configuration, int status) {
    // Raised even when the status stays the same, so any call also makes a change scheduled
    // earlier stale.
    ++m_generation[configuration];
    // An unknown configuration already reads as disconnected; the second test makes its first
    // explicit status be stored and sent all the same.
    if (statusOf(configuration) == status && m_status.contains(configuration)) return;
    m_status.insert(configuration, status);
    const QJsonObject frame{{"type", "status"}, {"status", status}};
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (!it->control && it->configuration == configuration) send(it.key(), frame);
    }
}

// The timer acts only if the generation is still the one seen here. A first start raises it to 1
// and schedules connected with 1; a stop before that fires raises it to 2, so the first timer does
// nothing and only the one for disconnected takes effect.
void FakeTunnel::scheduleStatus(const QString &configuration, int status, int delayMs) {
    const quint64 generation = m_generation.value(configuration);
    QTimer::singleShot(delayMs, this, [this, configuration, status, generation] {
        if (m_generation.value(configuration) == generation) setStatus(configuration, status);
    });
}

int FakeTunnel::statusOf(const QString &configuration) const {
    return m_status.value(configuration, kDisconnected);
}

void FakeTunnel::send(QLocalSocket *socket, const QJsonObject &frame) {
    socket->write(frameOf(frame));
}

void FakeTunnel::dropAll() {
    // The sockets are collected first because abort() removes entries from m_clients while it
    // runs, which would break the iteration. Control clients are left out, so the answer to "drop"
    // can still be sent.
    QList<QLocalSocket *> tunnels;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (!it->control) tunnels.append(it.key());
    }
    // Forgotten before the sockets close and without status frames: the clients notice only the
    // lost connection, and a hello after reconnecting reports disconnected.
    m_status.clear();
    m_generation.clear();
    for (QLocalSocket *socket : tunnels) socket->abort();
}

}  // namespace mirrow::fake
