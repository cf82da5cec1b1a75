#include "invalid_session.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotimer.h>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "core/navigation/dialog_presenter.h"
#include "core/navigation/open_route.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/route_names.h"
#include "core/router/router.h"
#include "user_model.h"

namespace mirrow::app {
namespace {

// Closes every popup of the navigator and pops its pages back to the first one.
void popToFirst(Navigator *navigator)
{
    if (!navigator)
        return;
    while (!navigator->popups().isEmpty())
        if (!navigator->closePopup(navigator->popups().last()))
            break;
    while (navigator->popPage()) {
    }
}

DialogRequest deviceLoggedOutDialog()
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::App;
    request.title = translate(QStringLiteral("device_logged_out_title"));
    request.titleColour = QStringLiteral("#e53935");
    request.paragraphs.append({translate(QStringLiteral("device_logged_out_msg"))});
    return request;
}

// After the dialog: the sign-out, then home with every dialog above it closed. Only the screen the dialog
// stood in goes home: once that screen is gone (a new root view mounted since), there is nothing to return.
void returnHome(QWidget *shownIn)
{
    QWidget *root = rootNavigatorKey().currentContext();
    if (!root || !shownIn || (root != shownIn && root->window() != shownIn->window()))
        return;
    if (Router *router = Router::of(root)) {
        if (router->currentFullPath() == router->namedLocation(QString::fromLatin1(kHomeRoute)))
            popToFirst(Navigator::of(router->currentPage()));
        else
            openRoute(QString::fromLatin1(kHomeRoute), root);
    }
    popToFirst(rootNavigatorKey().currentState());
}

QCoro::Task<> showDeviceLoggedOut(QPointer<UserModel> model, QPointer<QWidget> context)
{
    if (!model)
        co_return;
    if (!context || !rootNavigatorKey().currentContext()) {
        // Nothing could be shown: let the next refusal try again instead of dropping every later one.
        model->setInvalidSessionDialogShown(false);
        co_return;
    }
    try {
        co_await dialogPresenter().show(context, deviceLoggedOutDialog());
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
    returnHome(context);
    model->setInvalidSessionDialogShown(false);
}

}  // namespace

void handleInvalidSession(UserModel &model, QWidget *context, std::exception_ptr error, ErrorCallback onError,
                          bool notify)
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
    QTimer::singleShot(0, &model, [model = QPointer<UserModel>(&model), context = QPointer<QWidget>(context)] {
        detach(showDeviceLoggedOut(model, context));
    });
}

void installInvalidSessionHandlers(UserModel *users)
{
    LocaleModel::instance().hooks().handleInvalidSession = [users = QPointer<UserModel>(users)](
                                                               std::exception_ptr error,
                                                               const LocaleErrorCallback &onError) {
        QWidget *root = rootNavigatorKey().currentContext();
        UserModel *model = root ? users.data() : nullptr;
        if (!model)
            return false;
        handleInvalidSession(*model, root, std::move(error), onError, false);
        return true;
    };
}

}  // namespace mirrow::app
