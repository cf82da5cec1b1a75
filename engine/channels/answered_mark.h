#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "method_call.h"

namespace mirrow::engine {
class MethodResultSink;
}

namespace mirrow::channels {

// One flag, clear when made, shared by every path that can finish one host operation (the back-end's
// reply, a failed message, a failed readiness, the time-out). Each path tests and sets it in one atomic
// step; only the first to find it clear acts. Safe across threads.
class AnsweredMark {
public:
    static std::shared_ptr<AnsweredMark> make() { return std::make_shared<AnsweredMark>(); }

    // True for exactly one caller.
    bool testAndSet() noexcept { return !m_set.exchange(true, std::memory_order_acq_rel); }
    bool isSet() const noexcept { return m_set.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_set{false};
};

// The answer of one call that waits for something asynchronous. Every finishing path holds a copy; all
// copies share one mark, so the call is answered exactly once and every later path does nothing (a
// reply after the time-out is dropped). Copies may be used from any thread.
class PendingAnswer {
public:
    explicit PendingAnswer(std::shared_ptr<engine::MethodResultSink> sink);

    // Answers when no path has yet; `onAnswer` runs first, only for the path that answers (for state that
    // must change only with the answer). True when this path answered.
    bool answer(const engine::MethodResult &result, const std::function<void()> &onAnswer = {}) const;
    bool isAnswered() const { return m_mark->isSet(); }

    // Schedules the time-out path on the main thread. Time-outs are never cancelled: when another path
    // answered first, the time-out does nothing.
    void answerAfter(std::chrono::milliseconds limit, engine::MethodResult result,
                     std::function<void()> onAnswer = {}) const;

    const std::shared_ptr<AnsweredMark> &mark() const { return m_mark; }

private:
    std::shared_ptr<AnsweredMark> m_mark;
    std::shared_ptr<engine::MethodResultSink> m_sink;
};

}  // namespace mirrow::channels
