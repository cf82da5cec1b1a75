#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace mirrow::engine {

// Carries encoded messages between the app and the host inside one process. Messages and replies are
// always delivered later from the messenger's event loop, never inside the sender's call, and a reply
// given on another thread is posted back to the messenger's thread first.
//
// The host and the app each hold one end of a pair (`pair`): a message sent on one end reaches the handler
// the other end set for its channel, so both sides can listen on one channel name, as method channels do.
// An end without a peer delivers to its own handlers.
class BinaryMessenger : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const QByteArray &reply)>;
    using Handler = std::function<void(const QByteArray &message, Reply reply)>;

    explicit BinaryMessenger(QObject *parent = nullptr);

    // Sends a message to the handler on `channel`. With no handler the reply is empty ("not implemented").
    void send(const QString &channel, const QByteArray &message, Reply onReply = {});
    void setMessageHandler(const QString &channel, Handler handler);
    bool hasHandler(const QString &channel) const { return m_handlers.contains(channel); }

    // Makes `a` and `b` the two ends of one connection. Both must live on one thread.
    static void pair(BinaryMessenger *a, BinaryMessenger *b);

private:
    QHash<QString, Handler> m_handlers;
    QPointer<BinaryMessenger> m_peer;
    bool m_paired = false;
};

}  // namespace mirrow::engine
