#pragma once

#include <QString>
#include <optional>

namespace mirrow::app {

// The text the guest failure dialog shows for the service's reason, and whether the reason means this
// device has used its trial.
struct GuestFailureText {
    QString message;
    bool trialUsed = false;
};
GuestFailureText guestFailureText(const std::optional<QString> &reason);

}  // namespace mirrow::app
