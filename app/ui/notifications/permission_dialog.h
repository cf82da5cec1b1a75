#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace mirrow::app {

// The toolkit's standard message box over `context`, telling that notifications are off and where to turn
// them on: a translated title and text and one "cancel" button. Completes when it closes, or at once
// without a context.
QCoro::Task<> showNotificationPermissionDialog(QWidget *context);

// Asks the notification service whether notifications are allowed; when it answers that they are not and
// `context` is still on screen, shows the dialog above and waits until it closes. No answer, no service
// or an error does nothing. Never raises.
QCoro::Task<> checkNotificationPermissionAtSplash(QWidget *context);

}  // namespace mirrow::app
