#pragma once

#include <QVariant>
#include <exception>

#include <qcoro/qcorotask.h>

#include "core/navigation/dialog_presenter.h"

namespace mirrow::app {

// The preference "privacyPolicyAgreed"; false when absent or the store is not ready.
bool isPrivacyPolicyAgreed();
// Stores the consent when the dialog closed with true; not waited for.
void acceptPrivacyPolicy(const QVariant &result);
// The consent dialog. `withDecline`: the reload's form has a decline button; the splash's has none, so
// agreeing is the only way on, and only its own button closes it.
DialogRequest privacyPolicyDialog(bool withDecline);
// The session is refused: the error's message is "invalid token" or "invalid user".
bool isInvalidSession(std::exception_ptr error);

}  // namespace mirrow::app
