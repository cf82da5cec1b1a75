#pragma once

#include <QVariant>
#include <exception>

#include <qcoro/qcorotask.h>

#include "core/navigation/dialog_presenter.h"
#include "core/prefs/privacy_agreement.h"

namespace mirrow::app {

// Stores the consent when the dialog closed with true; not waited for.
void acceptPrivacyPolicy(const QVariant &result);
// The consent dialog. `withDecline`: the reload's form has a decline button; the splash's has none, so
// agreeing is the only way on, and only its own button closes it.
DialogRequest privacyPolicyDialog(bool withDecline);
// Asks for the consent in `privacyPolicyDialog(withDecline)` on `context`. While a consent dialog is open,
// a second ask shows nothing and waits for that dialog's answer: the start road and a host reload that both
// find the consent missing ask the user once.
AsyncResult<QVariant> askPrivacyConsent(QWidget *context, bool withDecline);
// The session is refused: the error's message is "invalid token" or "invalid user".
bool isInvalidSession(std::exception_ptr error);

}  // namespace mirrow::app
