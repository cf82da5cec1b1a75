/*
 * Links a controller's shared state to one dialog layer. Showing uses up canShow, remembers the
 * overlay and starts a waiter that marks the state disposed when the layer closes by any route.
 * Dismissing either retires a fresh controller or closes the remembered overlay.
 */
#include "loading_overlay.h"

#include "app_dialog.h"
#include "core/guarded_scope.h"
#include "ui/shell/widgets/progress_spinner.h"

namespace mirrow::app {
namespace {
constexpr qreal kSpinnerStroke = 4;
constexpr int kSpinnerDiameter = 48;
}  // namespace

namespace {
// However the overlay closes (its button, a dismissal, its window going away), the controller is done.
QCoro::Task<> disposeWhenClosed(std::shared_ptr<LoadingOverlayController::State> state, AsyncResult<QVariant> closed)
{
    // The waiter owns a share of the state, so it can still write here after the last controller
    // copy is gone.
    co_await closed;
    state->disposed = true;
}
}  // namespace

LoadingOverlayController::LoadingOverlayController() : m_state(std::make_shared<State>()) {}

LoadingOverlayController newLoadingOverlayController() { return LoadingOverlayController(); }

AsyncResult<QVariant> showLoadingOverlay(const LoadingOverlayController &controller, QWidget *context,
                                         const QString &message, const QString &buttonLabel)
{
    const std::shared_ptr<LoadingOverlayController::State> state = controller.m_state;
    if (!state->canShow) {
        AsyncResult<QVariant> none;
        none.resolve(QVariant());
        return none;
    }
    state->canShow = false;

    AppDialogConfig config;
    config.icon = new ProgressSpinner(kSpinnerStroke, Qt::white, kSpinnerDiameter);
    config.message = message;
    config.buttonLabel = buttonLabel;
    config.hideButton = buttonLabel.isEmpty();
    auto *overlay = new AppDialog(std::move(config));
    overlay->setObjectName(QStringLiteral("loadingOverlay"));
    state->overlay = overlay;
    // If the context has no router, the layer deletes the overlay and completes at once; the
    // waiter then disposes the controller, which cannot show again.
    AsyncResult<QVariant> result = showDialogLayer(context, overlay, {false, QStringLiteral("loadingOverlay")});
    detach(disposeWhenClosed(state, result));
    return result;
}

void dismissLoadingOverlay(const LoadingOverlayController &controller)
{
    const std::shared_ptr<LoadingOverlayController::State> state = controller.m_state;
    if (state->disposed)
        return;
    state->dismissed = true;
    if (state->canShow) {
        state->canShow = false;
        state->disposed = true;
        return;
    }
    // The pointer is null once the overlay has been deleted, and then there is no layer to close.
    if (QWidget *overlay = state->overlay)
        closeDialogLayer(overlay, QVariant());
    // Set here as well, so the controller counts as disposed on return whether or not the waiter
    // has run.
    state->disposed = true;
}

}  // namespace mirrow::app
