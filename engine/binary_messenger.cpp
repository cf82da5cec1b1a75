/*
 * Queues each message on the sending end's event loop, looks up the receiving end's handler only
 * when that queued step runs, and queues the reply back the same way. So a handler set after
 * send() but before the loop turns still gets the message.
 */
#include "binary_messenger.h"

#include <QPointer>

#include "async/answered_once.h"

namespace mirrow::engine {

BinaryMessenger::BinaryMessenger(QObject *parent) : QObject(parent) {}

void BinaryMessenger::pair(BinaryMessenger *a, BinaryMessenger *b)
{
    a->m_peer = b;
    b->m_peer = a;
    a->m_paired = b->m_paired = true;
}

void BinaryMessenger::send(const QString &channel, const QByteArray &message, Reply onReply)
{
    QPointer<BinaryMessenger> self(this);
    // m_paired stays true after the peer is destroyed, so the receiver is then null and the reply
    // is empty, instead of the message falling back to this end's own handlers.
    QPointer<BinaryMessenger> receiver = m_paired ? m_peer : self;
    QMetaObject::invokeMethod(
        this,
        [self, receiver, channel, message, onReply = std::move(onReply)]() {
            if (!self)
                return;
            // Whatever thread answers, the reply reaches the sender once, on the messenger's thread.
            auto once = AnsweredOnce::create();
            Reply deliver = [self, once, onReply](const QByteArray &reply) {
                if (!once->claim() || !onReply)
                    return;
                if (self)
                    QMetaObject::invokeMethod(self.data(), [onReply, reply] { onReply(reply); }, Qt::QueuedConnection);
            };
            // A peer that is gone answers nothing, like a channel without a handler.
            auto handler = receiver ? receiver->m_handlers.value(channel) : Handler();
            if (!handler) {
                deliver({});
                return;
            }
            handler(message, deliver);
        },
        Qt::QueuedConnection);
}

void BinaryMessenger::setMessageHandler(const QString &channel, Handler handler)
{
    // An empty handler removes the entry, so hasHandler() turns false.
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

}  // namespace mirrow::engine
