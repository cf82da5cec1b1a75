/*
 * Queues an action on the application's event loop, bound to the lifetime of its owner.
 */
#include "main_thread.h"

#include <QCoreApplication>

namespace mirrow::host {

void postToMainThread(const std::weak_ptr<int> &alive, std::function<void()> action)
{
    if (alive.expired())
        return;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [alive, action = std::move(action)] {
            // The owner may have gone while the call waited in the queue.
            if (!alive.expired())
                action();
        },
        Qt::QueuedConnection);
}

}  // namespace mirrow::host
