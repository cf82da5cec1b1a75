#pragma once

#include <exception>

#include "session_options.h"

namespace mirrow::app {

class UserModel;

// Ends a session the service no longer accepts. A signed-in user sees the device-logged-out dialog once, over
// the model's screen; when it closes, the session is signed out (the service's token is already gone) and the
// screen returns home. Errors that arrive while the dialog is pending are dropped. A user who is not signed
// in only gets the error through `onError`.
void handleInvalidSession(UserModel &model, std::exception_ptr error, ErrorCallback onError, bool notify = true);

// Lets the translations hand their invalid-session failures to the session's user model, so a refused token
// ends the session there as it does for the model's own requests. While the model's screen is not up (the
// dialog's parent) the failure stays with the translations' caller.
void installInvalidSessionHandlers(UserModel *users);

}  // namespace mirrow::app
