#include "invalid_session.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "user_model.h"

namespace mirrow::app {
namespace {

DialogRequest deviceLoggedOutDialog()
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::App;
    request.title = translate(QStringLiteral("device_logged_out_title"));
    request.titleColour = QStringLiteral("#e53935");
    request.paragraphs.append({translate(QStringLiteral("device_logged_out_msg"))});
    return request;
}

// After the dialog: the sign-out, then home on the model's screen with every dialog above it closed. The
// flow ends once its model is gone: the model belongs to its screen, so a screen mounted since is left alone.
QCoro::Task<> showDeviceLoggedOut(QPointer<UserModel> model)
{
    if (!model)
        co_return;
    if (!model->rootView().isUp()) {
        // Nothing could be shown: let the next refusal try again instead of dropping every later one.
        model->setInvalidSessionDialogShown(false);
        co_return;
    }
    try {
        const AsyncResult<QVariant> shown = model->rootView().showDialog(deviceLoggedOutDialog());
        co_await shown;
    } catch (...) {
        logCaught(QStringLiteral("Showing the device-logged-out dialog"));
    }
    if (!model)
        co_return;
    SignOutOptions signOut;
    signOut.keepServerToken = true;
    co_await model->signOut(std::move(signOut));
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    // The model (and the screen it served) may have been taken down while the flow slept.
    if (!model)
        co_return;
    model->rootView().goHome();
    model->setInvalidSessionDialogShown(false);
}

}  // namespace

void handleInvalidSession(UserModel &model, std::exception_ptr error, ErrorCallback onError, bool notify)
{
    if (!model.isSignedIn()) {
        if (onError) {
            try {
                onError(error);
            } catch (...) {
                // A caller's handler must not break the error path.
                logCaught(QStringLiteral("Handling an invalid session"));
            }
        }
        if (notify)
            model.notifyListeners();
        return;
    }
    if (model.invalidSessionDialogShown())
        return;
    model.setInvalidSessionDialogShown(true);
    QTimer::singleShot(0, &model, [model = QPointer<UserModel>(&model)] { detach(showDeviceLoggedOut(model)); });
}

void installInvalidSessionHandlers(UserModel *users)
{
    LocaleModel::instance().hooks().handleInvalidSession = [users = QPointer<UserModel>(users)](
                                                               std::exception_ptr error,
                                                               const LocaleErrorCallback &onError) {
        UserModel *model = users.data();
        if (!model || !model->rootView().isUp())
            return false;
        handleInvalidSession(*model, std::move(error), onError, false);
        return true;
    };
}

}  // namespace mirrow::app
