#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// What a session operation throws when its failure is already dealt with and its caller has nothing to
// show: the service ended the session (the model shows the device-logged-out dialog and signs out), or the
// model went away while the request ran. The caller only ends its busy state.
class FlowDropped : public std::runtime_error {
public:
    enum class Reason { SessionEnded, ModelGone };
    explicit FlowDropped(Reason reason)
        : std::runtime_error(reason == Reason::SessionEnded ? "the session ended" : "the account model went away"),
          m_reason(reason)
    {
    }
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// How a flow ended, for a caller that shows it: its value (true for a flow without one), or the error to
// show, or neither when it was dropped.
template <typename T>
struct FlowOutcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr failure;
};

// Awaits `flow` and sorts its end into a FlowOutcome; never raises.
template <typename T>
QCoro::Task<FlowOutcome<T>> settled(QCoro::Task<T> flow)
{
    FlowOutcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(flow);
            outcome.value = true;
        } else {
            outcome.value = co_await std::move(flow);
        }
    } catch (const FlowDropped &) {
        // Dealt with already: the caller shows nothing.
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// Hands a settled flow's value to `onValue` or its error to `onFailure`; a dropped flow reaches neither.
template <typename T, typename OnValue, typename OnFailure>
void deliverOutcome(const FlowOutcome<T> &outcome, const OnValue &onValue, const OnFailure &onFailure)
{
    if (outcome.value)
        onValue(*outcome.value);
    else if (outcome.failure)
        onFailure(outcome.failure);
}

}  // namespace mirrow::app
