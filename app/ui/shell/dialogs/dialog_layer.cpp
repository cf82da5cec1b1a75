#include "dialog_layer.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "core/router/route.h"
#include "core/router/router.h"

namespace mirrow::app {

namespace {

// The dialogs shown one at a time, by name; an entry whose dialog is gone or closed is free.
QHash<QString, QPointer<QWidget>> &oneOfAKind()
{
    static QHash<QString, QPointer<QWidget>> shown;
    return shown;
}

AsyncResult<QVariant> none()
{
    AsyncResult<QVariant> result;
    result.resolve(QVariant());
    return result;
}

}  // namespace

AsyncResult<QVariant> showDialogLayer(QWidget *context, QWidget *dialog, const DialogOptions &options)
{
    Router *router = context ? Router::of(context) : nullptr;
    const QPointer<QWidget> shownOfKind = options.onePerKind ? oneOfAKind().value(options.name) : nullptr;
    if (!router || (shownOfKind && isInOpenDialogLayer(shownOfKind))) {
        delete dialog;
        return none();
    }
    if (options.onePerKind)
        oneOfAKind().insert(options.name, dialog);
    AsyncResult<QVariant> result = router->showPopup(dialog, {options.name, options.barrierDismissible});
    // The keyboard goes to the new layer: Enter presses its main button, Esc dismisses it when allowed.
    dialog->setFocus(Qt::PopupFocusReason);
    return result;
}

void closeDialogLayer(const QWidget *widget, const QVariant &result)
{
    if (!widget)
        return;
    if (Router *router = Router::of(widget))
        router->closePopup(widget, result);
}

bool isInOpenDialogLayer(const QWidget *widget)
{
    const Route *route = widget ? Route::of(widget) : nullptr;
    return route && route->isPopup() && Router::of(widget);
}

}  // namespace mirrow::app
