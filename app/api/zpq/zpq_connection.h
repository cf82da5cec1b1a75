#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/http_exchange.h"
#include "async/async_result.h"
#include "zpq_message.h"

class QTcpSocket;
class QTimer;

namespace mirrow::app {

// One exchange of the custom transport: connect, write one scrambled message, read until the server closes.
// Its reply completes exactly once, by the first of: a failure to open (6001), to write (6002), a socket
// error or a failure while finishing (6003), the time-out (6004), an empty reply (6005), a reply that does
// not decode (6006, 6007), a decoding slot that did not free in time (6008), a reply past its size limit
// (6009, at once, without reading further), or the decoded reply. One timer covers connecting, writing and
// reading.
class ZPQConnection : public std::enable_shared_from_this<ZPQConnection> {
public:
    static std::shared_ptr<ZPQConnection> create(QString host, int port,
                                                 std::optional<std::chrono::milliseconds> timeout,
                                                 qint64 maxReplyBytes = kDefaultReplyLimitBytes);
    ~ZPQConnection();
    ZPQConnection(const ZPQConnection &) = delete;
    ZPQConnection &operator=(const ZPQConnection &) = delete;

    QCoro::Task<> connect();
    void send(const ZPQMessage &message);
    void close();

    // Completes once with the reply.
    const AsyncResult<ZPQReply> &reply() const { return m_reply; }
    bool isCompleted() const { return m_completed; }

private:
    ZPQConnection(QString host, int port, std::optional<std::chrono::milliseconds> timeout, qint64 maxReplyBytes);

    // Takes what the socket has; false (and the reply failed) once it passes the size limit.
    bool takeAvailable(QTcpSocket *socket);

    void startTimer();
    void complete(ZPQReply reply);
    void completeWithError(const QString &code, const QString &message, const QString &type);
    void finish(QByteArray buffer);
    QCoro::Task<> decodeAndComplete(QByteArray buffer);
    void destroySocket();
    void cancelTimer();

    QString m_host;
    int m_port;
    std::optional<std::chrono::milliseconds> m_timeout;
    qint64 m_maxReplyBytes;
    AsyncResult<ZPQReply> m_reply;
    bool m_completed = false;
    bool m_reading = false;
    QPointer<QTcpSocket> m_socket;
    QPointer<QTimer> m_timer;
    QByteArray m_buffer;
};

// Decodes a scrambled reply: up to 65,536 bytes here; up to 524,288 in a worker when a slot is free, else
// here; larger ones always in a worker, waiting up to `timeout` for a slot (DecryptTimeoutError).
QCoro::Task<ZPQReply> decodeZpqReply(QByteArray bytes, std::optional<std::chrono::milliseconds> timeout);

// One request over the custom transport: {"data": reply object}; raises ZPQException for an error reply.
QCoro::Task<QJsonObject> exchangeMessage(QString host, int port, QString path, FieldMap fields,
                                         std::optional<std::chrono::milliseconds> timeout,
                                         qint64 maxReplyBytes = kDefaultReplyLimitBytes);

}  // namespace mirrow::app
