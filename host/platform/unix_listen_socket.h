#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>

class QSocketNotifier;

namespace mirrow::host {

// A socket file as one process made it: the name alone could since stand for another program's socket.
struct SocketFileIdentity {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

// Removes the file at `file.path` only while it is still the very socket `file` names.
void removeSocketFileIfOurs(const SocketFileIdentity &file);

// A Unix-domain stream socket listening on a path. The socket file is open to this user only (mode 0700), and
// only processes of this user get through: every other peer is closed as soon as it is accepted, by the
// kernel's word on its credentials, which QLocalServer does not check; and the file is removed only while it
// is still this socket's own.
class UnixListenSocket final : public QObject {
public:
    enum class Outcome {
        Listening,
        // A program answers on the path already; it is left alone.
        Busy,
        Failed,
    };
    // Gets each accepted connection of this user; the descriptor (non-blocking, close-on-exec) is its own.
    using ConnectionHandler = std::function<void(int descriptor)>;

    explicit UnixListenSocket(QObject *parent = nullptr);
    ~UnixListenSocket() override;
    UnixListenSocket(const UnixListenSocket &) = delete;
    UnixListenSocket &operator=(const UnixListenSocket &) = delete;

    void setConnectionHandler(ConnectionHandler handler) { m_handler = std::move(handler); }

    // Listens on `path`. A socket file nobody answers on (left by a program that was killed) is taken over.
    Outcome listen(const std::string &path);
    bool isListening() const { return m_descriptor >= 0; }
    // The socket file made by `listen`, for removing it where the object is not around any more.
    const SocketFileIdentity &socketFile() const { return m_file; }

    // Stops listening and removes the socket file, unless another program has put its own in its place.
    void close();

private:
    void acceptPending();

    int m_descriptor = -1;
    QSocketNotifier *m_notifier = nullptr;
    SocketFileIdentity m_file;
    ConnectionHandler m_handler;
};

// Reads one line from an accepted connection and closes it. The line is what comes before the first line
// break, or everything when the peer closes without one; a peer that sends more than `maxBytes` before it
// is done, or is not done within `deadline`, gets no line (the callback receives nothing).
class UnixLineReader final : public QObject {
public:
    using Done = std::function<void(std::optional<QByteArray> line)>;

    // Takes the descriptor over; the reader deletes itself once it has called `done`.
    static void start(int descriptor, std::size_t maxBytes, std::chrono::milliseconds deadline, Done done,
                      QObject *parent = nullptr);

    ~UnixLineReader() override;

private:
    UnixLineReader(int descriptor, std::size_t maxBytes, std::chrono::milliseconds deadline, Done done,
                   QObject *parent);
    void readAvailable();
    void finish(std::optional<QByteArray> line);

    int m_descriptor;
    std::size_t m_maxBytes;
    QByteArray m_bytes;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_deadline;
    Done m_done;
};

}  // namespace mirrow::host
