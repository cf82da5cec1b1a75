#pragma once

#include <coroutine>
#include <deque>
#include <memory>

#include <qcoro/qcorotask.h>

namespace mirrow {

// A first-in-first-out asynchronous lock for one thread's coroutines. Waiting never blocks the thread:
// a waiter is resumed from the event loop when the holder releases, in arrival order.
class AsyncLock {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(std::shared_ptr<AsyncLock *> lock) : m_lock(std::move(lock)) {}
        Guard(Guard &&other) noexcept : m_lock(std::move(other.m_lock)) {}
        Guard &operator=(Guard &&other) noexcept
        {
            if (this != &other) {
                release();
                m_lock = std::move(other.m_lock);
            }
            return *this;
        }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { release(); }

        void release();

    private:
        std::shared_ptr<AsyncLock *> m_lock;
    };

    AsyncLock();
    ~AsyncLock();
    AsyncLock(const AsyncLock &) = delete;
    AsyncLock &operator=(const AsyncLock &) = delete;

    QCoro::Task<Guard> lock();
    bool isLocked() const { return m_locked; }
    int waiting() const { return int(m_waiters.size()); }

private:
    struct Waiter;
    void unlock();

    bool m_locked = false;
    std::deque<std::shared_ptr<Waiter>> m_waiters;
    // The guards hold this cell, so a guard outliving the lock releases nothing.
    std::shared_ptr<AsyncLock *> m_self;
};

}  // namespace mirrow
