#pragma once

#include <QHash>
#include <QList>
#include <QObject>

#include "xpc_connection.h"
#include "xpc_frame.h"

namespace mirrow::host::platform {
class UnixStreamSocket;
}

namespace mirrow::host::xpc {

// The I/O side of one XpcConnection: the socket, the frames waiting to go out and the messages waiting
// for their replies. Lives on the I/O thread; every member runs there.
class XpcLink : public QObject {
    Q_OBJECT
public:
    XpcLink(QString serviceName, XpcSettings settings);

    QString socketPath() const;

    void setInvalidationHandler(std::function<void()> handler) { m_onInvalidated = std::move(handler); }
    void setInterruptionHandler(std::function<void()> handler) { m_onInterrupted = std::move(handler); }
    void resume();
    void send(const QString &method, const QJsonArray &args, XpcReplyHandler reply, XpcErrorHandler error);
    void invalidate(const QString &reason);
    // The owner let go: close without calling anything.
    void shutDown();

private:
    enum class State { Idle, Connecting, Connected, Invalid };
    struct Pending {
        XpcReplyHandler reply;
        XpcErrorHandler error;
    };

    void openLink();
    void onConnected();
    void onSocketError();
    void onDisconnected();
    void onReadyRead();
    void interrupt();
    void closeSocket();
    void failPending(int code, const QString &description);
    QString checkSocketFolder() const;
    QString checkPeer() const;
    QString describe(const char *what) const;

    const QString m_serviceName;
    const XpcSettings m_settings;
    State m_state = State::Idle;
    bool m_resumed = false;
    platform::UnixStreamSocket *m_socket = nullptr;
    FrameReader m_reader;
    QList<QByteArray> m_outgoing;
    QHash<qint64, Pending> m_pending;
    qint64 m_nextId = 1;
    std::function<void()> m_onInvalidated;
    std::function<void()> m_onInterrupted;
};

}  // namespace mirrow::host::xpc
