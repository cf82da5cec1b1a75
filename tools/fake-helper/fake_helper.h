#pragma once

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include <sys/types.h>
#include <unistd.h>

#include "platform/xpc_frame.h"

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace mirrow::fake {

// How the fake helper behaves. Methods are named by their short name ("access", "tunnelInit", ...).
struct FakeHelperScript {
    QString version;
    QString build;
    bool grantAccess = true;
    bool resetDnsSucceeds = true;
    // Not empty: an update install answers with this error.
    QString updateError;
    QSet<QString> silent;          // never answered
    QHash<QString, int> lateMs;    // answered after this many milliseconds
    QSet<QString> held;            // answered only when releaseHeld() is called
    QSet<QString> dropOn;          // the connection is closed when one arrives
    QSet<QString> exitOn;          // the helper exits when one arrives, without answering
    bool closeOnAccept = false;    // every connection is closed as soon as it is accepted
};

// What keeps a misplaced copy of the fake from serving anybody but its user, as a real helper would.
struct FakeHelperLimits {
    // The only user whose clients are served (their SO_PEERCRED uid); any other client is dropped at once.
    uid_t servedUid = ::getuid();
    // Clients beyond this many at once are dropped at once.
    int maxConnections = 8;
    // A client must send its first frame, and finish every frame it starts, within this; a client that
    // stays silent after connecting or trickles a frame is dropped.
    std::chrono::milliseconds frameDeadline{std::chrono::seconds(10)};
    // The core library the helper "loads", whatever path a caller sends: a fixed one beside the program.
    QString corePath;
};

struct FakeHelperCall {
    int connection = 0;  // 1 for the first connection accepted, and so on
    QString method;      // short name
    QJsonArray args;
};

// The privileged helper for tests and the demo: serves the fifteen protocol methods over the real
// framing on a Unix socket in its folder, records every call, and follows its script. The tunnel it
// "runs" is a flag that "iosOn" sets and "iosOff" clears. The script, the records and the flag may be
// read and changed from any thread; start, stop and dropConnections run on the server's thread.
class FakeHelperServer : public QObject {
    Q_OBJECT
public:
    explicit FakeHelperServer(QString socketFolder, QString serviceName = QStringLiteral("com.brindwell.app.helper"),
                              QObject *parent = nullptr);
    // Before start().
    void setLimits(const FakeHelperLimits &limits) { m_limits = limits; }
    ~FakeHelperServer() override;

    QString socketPath() const;
    // Creates the folder when it is missing, makes it owner-only (0700; refused when another user owns it)
    // and listens on an owner-only (0600) socket.
    bool start(QString *error = nullptr);
    // Closes every connection and stops listening; the socket goes away.
    void stop();
    bool isListening() const;
    void dropConnections();
    // Sends the replies held back so far (all, or those of one method) whose connection is still open.
    void releaseHeld(const QString &method = {});

    FakeHelperScript script() const;
    void setScript(const FakeHelperScript &script);
    void editScript(const std::function<void(FakeHelperScript &)> &edit);

    QList<FakeHelperCall> calls() const;
    QStringList methods() const;
    void clearCalls();
    int connectionsAccepted() const;
    // Clients dropped for their uid, for the connection cap or for missing the frame deadline.
    int connectionsRefused() const;
    bool tunnelUp() const;
    // Each call is also appended to this file as one JSON line.
    void setLogFile(const QString &path);

    // What exiting means; by default the server stops.
    std::function<void()> onExit;

signals:
    void callReceived(const QString &method);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    bool admits(QLocalSocket *socket) const;
    void drop(QLocalSocket *socket);
    void refuse(QLocalSocket *socket);
    void handle(QLocalSocket *socket, int connection, qint64 id, const QString &selector, const QJsonArray &args);
    QJsonArray replyFor(const QString &name);
    void record(const FakeHelperCall &call);
    void exitNow();

    const QString m_socketFolder;
    const QString m_serviceName;
    QLocalServer *m_server;
    struct Peer {
        int connection = 0;
        std::shared_ptr<host::xpc::FrameReader> reader;
        // Runs while the client owes bytes: until its first frame, and from a frame's first byte to its end.
        QTimer *deadline = nullptr;
    };
    FakeHelperLimits m_limits;
    int m_refused = 0;
    QHash<QLocalSocket *, Peer> m_peers;
    QList<std::pair<QString, std::function<void()>>> m_held;
    int m_accepted = 0;

    mutable QMutex m_mutex;
    FakeHelperScript m_script;
    QList<FakeHelperCall> m_calls;
    bool m_tunnelUp = false;
    QString m_logFile;
};

}  // namespace mirrow::fake
