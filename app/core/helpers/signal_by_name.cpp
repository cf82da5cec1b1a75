/*
 * Connects a signal found by its name to a function, through a relay object with one slot for each
 * supported argument list. A connectByName() overload fills the relay's matching function, and
 * connectRelay() looks up the signal, ties the relay's life to sender and context, and connects.
 */
#include "signal_by_name.h"

#include <QMetaMethod>
#include <QThread>

namespace mirrow::app {
namespace {

// Takes ownership of the relay: it is deleted when the signal is missing, else it becomes the
// context's child.
bool connectRelay(QObject *sender, const char *signal, QObject *context, detail::SignalRelay *relay,
                  const char *slot)
{
    const QMetaObject *meta = sender->metaObject();
    const int index = meta->indexOfSignal(QMetaObject::normalizedSignature(signal).constData());
    if (index < 0) {
        qWarning("connectByName: %s has no signal %s", meta->className(), signal);
        delete relay;
        return false;
    }
    // Made here, it belongs where the context lives, so the function runs in that thread.
    relay->moveToThread(context->thread());
    // The parent is set after the move, since Qt moves no object that has a parent and wants
    // parent and child in one thread.
    relay->setParent(context);
    if (sender != context)
        QObject::connect(sender, &QObject::destroyed, relay, &QObject::deleteLater);
    const QMetaObject *relayMeta = relay->metaObject();
    // indexOfSlot() compares text exactly, so the callers write the slot in normalized form,
    // without spaces.
    const QMetaMethod receiver = relayMeta->method(relayMeta->indexOfSlot(slot));
    return bool(QObject::connect(sender, meta->method(index), relay, receiver));
}

}  // namespace

bool connectByName(QObject *sender, const char *signal, QObject *context, std::function<void()> slot)
{
    auto *relay = new detail::SignalRelay;
    relay->plain = std::move(slot);
    return connectRelay(sender, signal, context, relay, "relay()");
}

bool connectByName(QObject *sender, const char *signal, QObject *context, std::function<void(qint64, qint64)> slot)
{
    auto *relay = new detail::SignalRelay;
    relay->counts = std::move(slot);
    return connectRelay(sender, signal, context, relay, "relayCounts(qint64,qint64)");
}

bool connectByName(QObject *sender, const char *signal, QObject *context,
                   std::function<void(const QList<QSslError> &)> slot)
{
    auto *relay = new detail::SignalRelay;
    relay->tlsErrors = std::move(slot);
    return connectRelay(sender, signal, context, relay, "relayTlsErrors(QList<QSslError>)");
}

}  // namespace mirrow::app
