#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace mirrow::host::platform {

// A client end of a Unix-domain stream socket, for the host's links to the helper and to the packet-tunnel
// extension. Unlike QLocalSocket, which reports a missing or refusing path from inside connectToServer(), it
// reports every outcome from the event loop, so a link's handlers never run inside its own connect call; and
// it retries a connect to a listener whose queue is full until its time limit.
//
// Everything is non-blocking and happens on the thread that owns the object. Outcomes always arrive from the
// event loop, never inside the call that caused them: connectToPath() reports success or failure later, and
// write() and flush() never emit. After abort() or deletion nothing more is emitted; any handler may abort,
// disconnect or delete the socket.
class UnixStreamSocket : public QObject {
    Q_OBJECT
public:
    enum class State { Unconnected, Connecting, Connected };

    explicit UnixStreamSocket(QObject *parent = nullptr);
    ~UnixStreamSocket() override;

    // Starts connecting to the socket at `path`; ends in connected() or in errorOccurred().
    void connectToPath(const QString &path);
    // Queues the bytes and hands as many to the kernel as it takes now; the rest go out as the peer reads.
    // -1 when not connected.
    qint64 write(const QByteArray &bytes);
    // Hands queued bytes to the kernel without waiting; true when some went.
    bool flush();
    QByteArray readAll();
    qint64 bytesAvailable() const { return m_readBuffer.size(); }
    qint64 bytesToWrite() const { return m_writeBuffer.size() - m_writeOffset; }
    // The connected descriptor (for the peer's credentials), or -1.
    qintptr socketDescriptor() const { return m_state == State::Connected ? m_fd : -1; }
    State state() const { return m_state; }
    QString errorString() const { return m_errorString; }
    // Closes at once; emits nothing.
    void abort();

signals:
    void connected();
    // More bytes have arrived; readAll() takes them.
    void readyRead();
    // The peer closed an established connection (errorOccurred() comes first).
    void disconnected();
    // errorString() says what went wrong.
    void errorOccurred();

private:
    enum class SendResult { Done, Pending, Failed };

    void tryConnect();
    void finishConnecting();
    void failConnecting(QString reason);
    void onConnectWritable();
    void onReadable();
    void onWritable();
    SendResult sendQueued();
    void dropByPeer(QString reason);
    void closeDescriptor();
    // Runs `step` from the event loop unless the socket was closed or reconnected in the meantime.
    template <typename Step>
    void later(Step step);

    int m_fd = -1;
    State m_state = State::Unconnected;
    QString m_errorString;
    QByteArray m_address;
    QByteArray m_readBuffer;
    QByteArray m_writeBuffer;
    qsizetype m_writeOffset = 0;
    QString m_sendError;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer *m_connectTimer = nullptr;
    // The listener's queue was full: the connect is tried again until the time limit.
    bool m_retryingConnect = false;
    int m_connectAttempts = 0;
    // Bumped whenever the descriptor closes, so work queued for an older connection finds nothing to do.
    quint64 m_generation = 0;
};

// The user the process at the other end of the connected Unix socket `descriptor` runs as; none when the
// kernel does not say.
std::optional<uid_t> peerUserOf(int descriptor);

}  // namespace mirrow::host::platform
