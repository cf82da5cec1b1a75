#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// A wait for a decoding slot outlasted its limit.
class DecryptTimeoutError : public std::runtime_error {
public:
    DecryptTimeoutError() : std::runtime_error("TimeoutException: Decrypt semaphore timeout") {}
};

// Bounds the workers that decode large custom-transport replies to two at once; further large replies wait
// in arrival order. One per execution context; waiting never blocks the thread.
class DecryptQueue {
public:
    static constexpr int kSlots = 2;

    static DecryptQueue &current();

    DecryptQueue();
    ~DecryptQueue();
    DecryptQueue(const DecryptQueue &) = delete;
    DecryptQueue &operator=(const DecryptQueue &) = delete;

    // Takes a slot when one is free.
    bool tryAcquire();
    // Takes a slot, waiting for one in arrival order; raises DecryptTimeoutError when `timeout` passes first.
    QCoro::Task<> acquire(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Gives a slot back, or passes it straight to the first waiter.
    void release();

    int active() const { return m_active; }
    int waiting() const { return int(m_waiters.size()); }

private:
    struct Waiter;

    int m_active = 0;
    std::deque<std::shared_ptr<Waiter>> m_waiters;
};

}  // namespace mirrow::app
