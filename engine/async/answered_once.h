#pragma once

#include <atomic>
#include <memory>

namespace mirrow {

// The one answered mark shared by every path that can complete a pending call (reply, error, time-out).
// The first path to claim it answers; every later claim is refused. Safe across threads.
class AnsweredOnce {
public:
    static std::shared_ptr<AnsweredOnce> create() { return std::make_shared<AnsweredOnce>(); }

    // True for exactly one caller.
    bool claim() noexcept { return !m_answered.test_and_set(std::memory_order_acq_rel); }
    bool isAnswered() const noexcept { return m_answered.test(std::memory_order_acquire); }

private:
    std::atomic_flag m_answered = ATOMIC_FLAG_INIT;
};

}  // namespace mirrow
