#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace mirrow::fake {

// What the fake does with what the host sends; tests change it over the control socket.
struct FakeTunnelScript {
    std::optional<QJsonObject> startError;  // {"domain","code","description"}: every start is refused with it
    bool stallStart = false;                // starts are never answered
    bool dropOnStart = false;               // a start closes the connection
    bool stallConnect = false;              // accepted starts stay in "connecting"
    bool stallMessages = false;             // provider messages are never answered
    bool dropOnMessage = false;             // a provider message closes the connection
    // How STUN requests are answered: "normal", "mismatch" (another id), "error" (an "error" member),
    // "none" (an answer without data), "empty" (zero bytes), "garbage" (text that is not JSON),
    // "unreadable" (bytes that are not UTF-8), "array" (a JSON array).
    QString stunReply = QStringLiteral("normal");
    QString stunError = QStringLiteral("STUN server did not answer");
    int connectDelayMs = 100;
    int disconnectDelayMs = 50;
};

// The packet-tunnel extension for tests and the demo. It speaks the host's framing (a 4-byte big-endian
// length, then one JSON object) on its extension socket, keeps one tunnel per configuration, moves it
// through the statuses, answers and records starts, stops, provider messages and STUN requests.
//
// The control socket (same framing) takes {"cmd": ...}:
//   "script" with any FakeTunnelScript field (camelCase names as above; "startError": null clears it)
//   "reset"      script defaults, records and tunnels cleared
//   "records"    -> {"records": [{"kind":"start"|"stop"|"message", "configuration",
//   "options"|"raw"+"message"}]} "tunnels"    -> {"tunnels": {configuration: status}} "setStatus"  {"status":
//   S, optional "configuration"}: moves the tunnel(s) there and tells the host "drop"       closes every host
//   connection and forgets the tunnels, as if the extension had crashed
// Every command is answered with {"ok": true, ...}.
class FakeTunnel : public QObject {
    Q_OBJECT
public:
    explicit FakeTunnel(QObject *parent = nullptr);
    ~FakeTunnel() override;

    bool listen(const QString &socketPath, const QString &controlPath, QString *error);
    FakeTunnelScript &script() { return m_script; }

private:
    struct Client {
        QByteArray buffer;
        QString configuration;
        bool control = false;
    };

    void accept(QLocalServer *server, bool control);
    void onReadable(QLocalSocket *socket);
    void handleTunnelFrame(QLocalSocket *socket, Client &client, const QJsonObject &frame);
    QJsonObject handleControl(const QJsonObject &command);
    void start(QLocalSocket *socket, const QString &configuration, const QJsonObject &frame);
    void stop(const QString &configuration);
    void message(QLocalSocket *socket, const QString &configuration, const QJsonObject &frame);
    QJsonObject stunAnswer(const QJsonObject &request) const;
    void setStatus(const QString &configuration, int status);
    // Moves to `status` after `delayMs` unless something else moved the tunnel meanwhile.
    void scheduleStatus(const QString &configuration, int status, int delayMs);
    int statusOf(const QString &configuration) const;
    void send(QLocalSocket *socket, const QJsonObject &frame);
    void dropAll();

    QLocalServer *m_tunnelServer = nullptr;
    QLocalServer *m_controlServer = nullptr;
    QHash<QLocalSocket *, Client> m_clients;
    QHash<QString, int> m_status;
    QHash<QString, quint64> m_generation;
    QJsonArray m_records;
    FakeTunnelScript m_script;
};

}  // namespace mirrow::fake
