#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/session/per_user_records.h"

namespace mirrow::app {

class UserModel;

// Stores a gift card's poster texts with the service, then puts a copy of the card with the new texts into
// the model's list of cards and tells its listeners. `onDone` gets that copy (none when the list holds no
// card of that number). A failure goes through the model's error handling and then to `onError`; `onDone`
// is not called.
QCoro::Task<> updateStoreCreditPosterTexts(UserModel &model, QString cardNumber, QString message, QString senderName,
                                           std::function<void(std::optional<StoreCredit>)> onDone,
                                           std::function<void(std::exception_ptr)> onError = {});

// The text a failed save shows: the service's own message, else a general one.
QString posterTextsSaveErrorText(const std::exception_ptr &error);

}  // namespace mirrow::app
