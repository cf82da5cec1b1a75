#include "binary_messenger.h"

#include <QPointer>

#include "async/answered_once.h"

namespace mirrow::engine {

BinaryMessenger::BinaryMessenger(QObject *parent) : QObject(parent) {}

void BinaryMessenger::send(const QString &channel, const QByteArray &message, Reply onReply)
{
    QPointer<BinaryMessenger> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, channel, message, onReply = std::move(onReply)]() {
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
            auto handler = self->m_handlers.value(channel);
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
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

}  // namespace mirrow::engine
