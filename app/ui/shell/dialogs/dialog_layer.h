#pragma once

#include <QString>
#include <QVariant>

#include "async/async_result.h"

class QWidget;

namespace mirrow::app {

struct DialogOptions {
    // A click beside the dialog or Esc closes it with none.
    bool barrierDismissible = true;
    // The popup route's name.
    QString name = QStringLiteral("dialog");
    // One dialog of this name at a time in the whole app: while one shows, another is not shown and its
    // result is none at once. For dialogs that events or page builds raise on their own, which would
    // otherwise pile up (a page built again for every later launch, say).
    bool onePerKind = false;
};

// Shows `dialog` as a modal layer over the page, inside the window of `context`; completes with the value it
// is closed with (none when it is dismissed, or at once when `context` is not inside the app's view tree,
// in which case the dialog is deleted).
AsyncResult<QVariant> showDialogLayer(QWidget *context, QWidget *dialog, const DialogOptions &options = {});

// Closes the layer that holds `widget` (a dialog or any control inside it) with `result`. Only that layer
// closes: one opened above it in the meantime stays. Nothing happens when it is already closed.
void closeDialogLayer(const QWidget *widget, const QVariant &result = {});

// Whether `widget` sits in a layer that is still shown.
bool isInOpenDialogLayer(const QWidget *widget);

}  // namespace mirrow::app
