#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mirrow {

// A one-shot result that any number of coroutines can await; the first resolve wins and later ones are
// dropped. It lives on one thread: resolve it there (post to that thread first when a reply comes from
// elsewhere). Copies share the same state.
template <typename T>
class AsyncResult {
public:
    bool resolve(T value)
    {
        if (m_state->value || m_state->error)
            return false;
        m_state->value.emplace(std::move(value));
        wakeAll();
        return true;
    }

    bool fail(std::exception_ptr error)
    {
        if (m_state->value || m_state->error)
            return false;
        m_state->error = std::move(error);
        wakeAll();
        return true;
    }

    bool isDone() const { return m_state->value.has_value() || m_state->error; }
    const std::optional<T> &peek() const { return m_state->value; }

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<typename AsyncResult::State> state;
            bool await_ready() const noexcept { return state->value.has_value() || state->error; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume() const
            {
                if (state->error)
                    std::rethrow_exception(state->error);
                return *state->value;
            }
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    void wakeAll()
    {
        // Keep the state alive while the waiters run: one of them may drop the last other reference.
        auto keep = m_state;
        auto waiters = std::exchange(keep->waiters, {});
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A one-shot event without a value.
class AsyncEvent {
public:
    bool set() { return m_result.resolve(true); }
    bool fail(std::exception_ptr error) { return m_result.fail(std::move(error)); }
    bool isSet() const { return m_result.isDone(); }
    auto operator co_await() const { return m_result.operator co_await(); }

private:
    AsyncResult<bool> m_result;
};

}  // namespace mirrow
