#include "dialog_layer.h"

#include <QWidget>

#include "core/router/route.h"
#include "core/router/router.h"

namespace mirrow::app {

AsyncResult<QVariant> showDialogLayer(QWidget *context, QWidget *dialog, const DialogOptions &options)
{
    Router *router = context ? Router::of(context) : nullptr;
    if (!router) {
        delete dialog;
        AsyncResult<QVariant> none;
        none.resolve(QVariant());
        return none;
    }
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
