#include "async_lock.h"

#include <QTimer>

#include "async_result.h"

namespace mirrow {

struct AsyncLock::Waiter {
    AsyncEvent granted;
};

AsyncLock::AsyncLock() : m_self(std::make_shared<AsyncLock *>(this)) {}

AsyncLock::~AsyncLock() { *m_self = nullptr; }

void AsyncLock::Guard::release()
{
    if (m_lock && *m_lock)
        (*m_lock)->unlock();
    m_lock.reset();
}

QCoro::Task<AsyncLock::Guard> AsyncLock::lock()
{
    auto self = m_self;
    if (!m_locked) {
        m_locked = true;
        co_return Guard(self);
    }
    auto waiter = std::make_shared<Waiter>();
    m_waiters.push_back(waiter);
    co_await waiter->granted;
    // Ownership was handed over on unlock: m_locked stayed true for us.
    co_return Guard(self);
}

void AsyncLock::unlock()
{
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    auto next = m_waiters.front();
    m_waiters.pop_front();
    // Hand over from the event loop so the releasing coroutine finishes its own step first.
    QTimer::singleShot(0, [next] { next->granted.set(); });
}

}  // namespace mirrow
