#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "async/async_result.h"
#include "node_exchange_worker.h"

class QTimer;

namespace mirrow::app {

// How one exchange with a node ended.
struct NodeExchangeResult {
    enum class Outcome { Answered, Failed, TimedOut, Superseded };
    Outcome outcome = Outcome::Failed;
    int status = 0;
    QByteArray body;
    QString error;
    // The operating system's error of a failed connect (errno), 0 otherwise.
    int connectError = 0;
};

// One request to a node over TLS: a TCP connection to `target`:`port`, the TLS handshake with `serverName`
// as the name the certificate must carry (verified against the app's trusted roots), the request, and the
// HTTP reply. The connection, the handshake and the reply's reading run on the node-test thread
// (NodeExchangeWorker); this object, on the UI thread, resolves a name, hands the exchange over and takes the
// result. One deadline covers it, counted from when the node-test thread takes the exchange (a name's lookup
// has the same deadline before that). After the connection, after the handshake and after the reply
// `stillCurrent` is asked and a false answer ends the exchange as superseded. The connection is closed on
// every path.
class NodeExchange : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDeadline{10'000};

    struct Request {
        QString target;  // an IP literal, or a name to resolve
        quint16 port = 0;
        QString serverName;
        QByteArray bytes;
        std::function<bool()> stillCurrent;
        std::chrono::milliseconds deadline = kDefaultDeadline;
    };

    static QCoro::Task<NodeExchangeResult> run(Request request);

    ~NodeExchange() override;

private:
    explicit NodeExchange(Request request);
    void start();
    void handOver(const QString &address);
    void onFinished(NodeExchangeJob::Result result);
    bool checkCurrent();
    void finish(NodeExchangeResult result);
    void fail(const QString &error, int connectError = 0);

    Request m_request;
    AsyncResult<NodeExchangeResult> m_result;
    std::shared_ptr<NodeExchangeJob> m_job;
    QTimer *m_lookupDeadline = nullptr;
    bool m_finished = false;
};

}  // namespace mirrow::app
