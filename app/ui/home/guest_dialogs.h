#pragma once

#include <QString>
#include <QVariant>

#include "async/async_result.h"

class QWidget;

namespace mirrow::app {

// The dialogs of the guest trial. Results: true (sign up), "login", "code", "guest" (start the trial) or
// none.
AsyncResult<QVariant> showGuestStatusDialog(QWidget *context);
AsyncResult<QVariant> showGuestTrialDialog(QWidget *context);
AsyncResult<QVariant> showGuestFailureDialog(QWidget *context, const QString &message);
AsyncResult<QVariant> showGuestSuccessDialog(QWidget *context);
AsyncResult<QVariant> showGuestModeOffDialog(QWidget *context);
// The least form of the account-required dialog: sign in ("login") or sign up ("code").
AsyncResult<QVariant> showAccountRequiredDialog(QWidget *context);

// What a sign-up dialog's answer opens: true the sign-up ("code"); "login" or "code" that page.
void routeSignUpResult(QWidget *context, const QVariant &result);

}  // namespace mirrow::app
