#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The sign-in name the login page fills in, from the account's name: a phone number in international
// form ("+" and its digits, the calling code kept), any other name as it is. None without a name.
std::optional<QString> rememberedSignInName(const std::optional<QString> &accountName);

// Stores that name under the secure key "username"; no name removes the entry. Completes when written.
QCoro::Task<bool> rememberSignInName(std::optional<QString> accountName);

}  // namespace mirrow::app
