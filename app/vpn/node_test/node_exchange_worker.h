#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <sys/socket.h>

class QObject;

namespace mirrow::app {

// The trusted roots of a TLS context, as DER; one set is shared by the exchanges started with it.
using NodeTlsRoots = std::shared_ptr<const QList<QByteArray>>;

// One exchange with a node as the node-test thread runs it: a TCP connection to `address`, the TLS handshake
// with `serverName` verified against `roots`, the request, and the HTTP reply. The callbacks are called on
// the node-test thread; each exchange reports `connected` and `encrypted` at most once and `finished` exactly
// once, unless it was cancelled first.
struct NodeExchangeJob {
    enum class Outcome { Answered, Failed, TimedOut };
    struct Result {
        Outcome outcome = Outcome::Failed;
        int status = 0;
        QByteArray body;
        QString error;
        int connectError = 0;  // errno of a failed connect
    };

    sockaddr_storage address{};
    socklen_t addressLength = 0;
    QByteArray serverName;
    QByteArray request;
    std::chrono::milliseconds deadline{10'000};
    NodeTlsRoots roots;
    std::function<void()> connected;
    std::function<void()> encrypted;
    std::function<void(Result)> finished;
    // Set from any thread; the exchange then ends without a word and closes its connection.
    std::atomic<bool> cancelled{false};
};

// The thread that runs every node test's connection, handshake and reply reading, so the UI thread only
// hands over requests and takes in results. It waits on all its connections at once; each exchange's
// deadline starts when the thread takes it. The TLS context is made once per set of roots and dropped
// again when the thread has had nothing to do for a while.
class NodeExchangeWorker {
public:
    // Made at the first call, which must come from the UI thread.
    static NodeExchangeWorker &instance();
    // An object of the UI thread that outlives every exchange: the target of the results posted back.
    QObject *receiver() const;

    void submit(std::shared_ptr<NodeExchangeJob> job);
    // Wakes the thread to close a cancelled exchange now rather than at its next event.
    void wake();

    ~NodeExchangeWorker();
    NodeExchangeWorker(const NodeExchangeWorker &) = delete;
    NodeExchangeWorker &operator=(const NodeExchangeWorker &) = delete;

private:
    NodeExchangeWorker();
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace mirrow::app
