#pragma once

#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class UserModel;

// Requests a guest session, installs and stores it, then calls `onSuccess` and notifies. A failure goes
// through the model's error path without notification and reaches `onError` (unless it ends the session).
QCoro::Task<> signInAsGuest(UserModel &model, std::function<void(std::exception_ptr)> onError,
                            std::function<void()> onSuccess);

// The text the guest failure dialog shows for the service's reason, and whether the reason means this
// device has used its trial.
struct GuestFailureText {
    QString message;
    bool trialUsed = false;
};
GuestFailureText guestFailureText(const std::optional<QString> &reason);

}  // namespace mirrow::app
