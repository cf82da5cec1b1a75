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
#include "http_reply_reader.h"

class QSocketNotifier;
class QSslSocket;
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
// HTTP reply. One deadline covers all of it. Between the stages `stillCurrent` is asked and a false answer
// ends the exchange as superseded. The connection is closed on every path.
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
    void connectTo(const QString &address);
    void onConnectReady();
    void startTls(int descriptor);
    void onEncrypted();
    void onReadyRead();
    void onClosed();
    bool checkCurrent();
    void finish(NodeExchangeResult result);
    void fail(const QString &error, int connectError = 0);

    Request m_request;
    AsyncResult<NodeExchangeResult> m_result;
    int m_descriptor = -1;
    QSocketNotifier *m_connectNotifier = nullptr;
    QSslSocket *m_socket = nullptr;
    QTimer *m_deadline = nullptr;
    HttpReplyReader m_reader;
    bool m_finished = false;
};

}  // namespace mirrow::app
