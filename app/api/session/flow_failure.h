#pragma once

#include <stdexcept>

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

}  // namespace mirrow::app
