#pragma once

#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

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
// The one dialog that asks a guest for an account, one at a time app-wide: its main button opens the
// sign-up ("code"), its second button the login page. With `replace` it stands in for the calling page:
// the chosen page replaces it, and a dismissal closes it too (no sooner than 350 ms after the ask).
// Completes once the dialog has closed and its answer has been acted on; at once while another shows.
QCoro::Task<> showAccountRequiredDialog(QWidget *context, bool replace = false);

// What a sign-up dialog's answer opens: true the sign-up ("code"); "login" or "code" that page.
void routeSignUpResult(QWidget *context, const QVariant &result);

}  // namespace mirrow::app
