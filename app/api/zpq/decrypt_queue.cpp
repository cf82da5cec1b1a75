/*
 * Counts the decoding slots in use on each thread and lines up the coroutines for which none is
 * left. Such a coroutine sleeps on its own event until release() hands it a slot or its timer
 * fails the event. While anyone waits, all slots are taken, so a newcomer cannot overtake the
 * line.
 */
#include "decrypt_queue.h"

#include <QTimer>
#include <algorithm>

#include "async/async_result.h"

namespace mirrow::app {

struct DecryptQueue::Waiter {
    AsyncEvent granted;
    std::unique_ptr<QTimer> timer;
};

DecryptQueue &DecryptQueue::current()
{
    thread_local DecryptQueue queue;
    return queue;
}

DecryptQueue::DecryptQueue() = default;

DecryptQueue::~DecryptQueue()
{
    // The timers' handlers use `this`, so none may fire once the queue is gone.
    for (auto &waiter : m_waiters)
        if (waiter->timer)
            waiter->timer->stop();
}

bool DecryptQueue::tryAcquire()
{
    if (m_active >= kSlots)
        return false;
    ++m_active;
    return true;
}

QCoro::Task<> DecryptQueue::acquire(std::optional<std::chrono::milliseconds> timeout)
{
    if (m_active < kSlots) {
        ++m_active;
        co_return;
    }
    auto waiter = std::make_shared<Waiter>();
    if (timeout) {
        waiter->timer = std::make_unique<QTimer>();
        waiter->timer->setSingleShot(true);
        std::weak_ptr<Waiter> weak = waiter;
        QObject::connect(waiter->timer.get(), &QTimer::timeout, [this, weak] {
            auto self = weak.lock();
            if (!self)
                return;
            auto it = std::find(m_waiters.begin(), m_waiters.end(), self);
            if (it == m_waiters.end())
                return;  // granted meanwhile
            // Out of the line first, so a later release() cannot give a slot to a wait that has
            // failed.
            m_waiters.erase(it);
            // Resume from the event loop, not from inside the timer's own signal.
            QTimer::singleShot(0, [self] { self->granted.fail(std::make_exception_ptr(DecryptTimeoutError())); });
        });
        waiter->timer->start(*timeout);
    }
    m_waiters.push_back(waiter);
    co_await waiter->granted;
}

void DecryptQueue::release()
{
    if (m_waiters.empty()) {
        if (m_active > 0)
            --m_active;
        return;
    }
    // The slot passes to the first waiter: `m_active` stays as it is.
    auto next = m_waiters.front();
    // With 2 active and one waiting, a release leaves 2 active and none waiting.
    m_waiters.pop_front();
    if (next->timer)
        next->timer->stop();
    QTimer::singleShot(0, [next] { next->granted.set(); });
}

}  // namespace mirrow::app
