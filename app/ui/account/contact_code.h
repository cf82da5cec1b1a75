#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/session/session_options.h"

namespace mirrow::app {

class UserModel;

// Asks the service to send a verification code to a new contact of the signed-in account ("email" or
// "phone"), with the account's password and session token; an e-mail address must equal `confirmContact`.
// The input is checked first, and the account's current contact of that kind is refused as the new one.
// Reports `onFinally` first, then `onSuccess` or `onError` (an expired session goes to the model's
// invalid-session handling instead); listeners are not notified. Never raises.
QCoro::Task<> sendContactCode(UserModel &users, std::optional<QString> contact, QString type, ErrorCallback onError,
                              DoneCallback onFinally, QString password, DoneCallback onSuccess,
                              std::optional<QString> confirmContact = std::nullopt);

}  // namespace mirrow::app
