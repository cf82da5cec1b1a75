/*
 * Deletes the user's account, from the confirmation to the clean-up on the device.
 * confirmAccountDeletion asks and logs the answer, then starts runAccountDeletion, which shows the
 * loading overlay and prepares the callbacks for both outcomes. deleteAccountAndClear sends the
 * request, and only after it succeeded does it drop the session and clear the stored data. The
 * success dialog is shown while that clean-up is still under way; closing the dialog leads home
 * and may start a new update check.
 */
#include "account_deletion.h"

#include <QPointer>
#include <QWidget>

#include "api/access/access_model.h"
#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/session/user_model.h"
#include "core/report_to.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "core/navigation/root_view.h"
#include "core/navigation/open_route.h"
#include "core/router/route_names.h"
#include "core/secure/secure_store.h"
#include "deletion_ui.h"

namespace mirrow::app {
namespace {

QCoro::Task<> quietly(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // A clean-up step that fails leaves the others to finish.
        logCaught(QStringLiteral("A clean-up step of the account deletion"));
    }
}

QCoro::Task<> removeSecureKey(QString key) { co_await secureWrite(key, std::nullopt); }

DialogRequest errorDialog()
{
    DialogRequest request;
    request.title = translate(QStringLiteral("acc_deletion_error_title"));
    request.titleColour = QStringLiteral("#e53935");
    request.paragraphs.append({translate(QStringLiteral("acc_deletion_error_msg"))});
    return request;
}

DialogRequest successDialog()
{
    DialogRequest request;
    request.title = translate(QStringLiteral("acc_deletion_success_title"));
    return request;
}

// Runs detached until the user closes the dialog, so root and followers, both held by reference,
// must live that long.
QCoro::Task<> afterSuccessDialog(RootView &root, AccountDeletionFollowers &followers,
                                 AsyncResult<QVariant> closed)
{
    co_await closed;
    root.openRoute(QString::fromLatin1(kHomeRoute));
    RemoteConfig &config = RemoteConfig::instance();
    // An update marked as running is reset first and then checked for again, so the new check
    // doesn't start with the old mark still set.
    if (config.derived().updateInfo.value(QStringLiteral("isUpdating")).toBool()) {
        config.setUpdating(false);
        followers.recheckForUpdate();
    }
}

}  // namespace

QCoro::Task<> deleteAccountRequest(ApiClient &client, QString token, QString uid)
{
    FieldMap fields{{QStringLiteral("uid"), uid}, {QStringLiteral("token"), token}};
    RequestOptions options;
    options.params = std::move(fields);
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/user/delete"), QStringLiteral("/api/app/user/delete"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    if (reply.isError())
        raiseApiError(reply);
}

QCoro::Task<> deleteAccountAndClear(UserModel &model, ErrorCallback onError, std::function<void(bool)> onSuccess)
{
    QPointer<UserModel> self(&model);
    // Both are copied before the request because the session may change while it is pending.
    // Without a user they are empty, and the request is sent nevertheless.
    const QString token = model.user() ? model.user()->token : QString();
    const QString uid = model.user() ? model.user()->uid.value_or(QString()) : QString();
    std::exception_ptr failure;
    try {
        if (!model.services().api)
            throw std::runtime_error("the API client is not available");
        std::shared_ptr<ApiClient> api = model.services().api;
        co_await deleteAccountRequest(*api, token, uid);
    } catch (...) {
        failure = std::current_exception();
    }
    // The clean-up further down runs only after the service accepted the deletion; on failure this
    // function removes none of the stored data.
    if (failure) {
        if (self) {
            UserModelErrorOptions handling;
            handling.onError = std::move(onError);
            self->handleUserModelError(failure, std::move(handling));
        } else {
            // With the model gone its error path can't run, so the callback is told directly and
            // the loading overlay still gets dismissed.
            reportTo(onError, failure);
        }
        co_return;
    }
    // Reported before the clean-up, so the user sees the outcome without waiting for the secure
    // store or the tunnel.
    reportTo(onSuccess, true);

    // The account is gone on the service: nothing of it may stay on this device, whatever else holds.
    if (self) {
        self->setSession(std::nullopt);
        self->notifyListeners();
    }
    // A QCoro task starts running when it is called, so the steps collected here overlap and are
    // only awaited at the end. Wrapped in quietly, a failing step can't keep the loop from
    // awaiting the rest.
    std::vector<QCoro::Task<>> started;
    for (const char *key : kDeletionSecureKeys)
        started.push_back(quietly(removeSecureKey(QString::fromLatin1(key))));
    const SessionDependencies &neighbours = model.dependencies();
    started.push_back(quietly(neighbours.deletion.dropNodeSelection()));
    if (neighbours.tunnel.isUp())
        started.push_back(quietly(neighbours.tunnel.switchOff()));
    model.resetAccessModel();
    neighbours.followers.accountLeft();
    for (QCoro::Task<> &task : started)
        co_await std::move(task);
}

QCoro::Task<> runAccountDeletion(QWidget *context, QPointer<UserModel> users)
{
    // Without a session there is no account to delete and no screen to tell.
    if (!users)
        co_return;
    QPointer<QWidget> screen(context);
    const SessionDependencies &neighbours = users->dependencies();
    // The session's neighbours outlive it: the callbacks may run after it is gone.
    AccountDeletionUi *ui = &neighbours.deletionUi;
    AccountDeletionFollowers *followers = &neighbours.deletion;
    ui->showLoadingOverlay(context);
    // The outcome shows on the session's screen; closing the success dialog goes home there, even when the
    // page that asked is gone.
    RootView *root = &users->rootView();
    // The error itself is ignored because the dialog has a fixed text. The screen is a QPointer,
    // read when the answer arrives: the overlay is dismissed in either case, but the dialog needs
    // the screen to exist still.
    const auto onError = [screen, root, ui](std::exception_ptr) {
        ui->dismissLoadingOverlay(screen);
        if (screen)
            root->showDialog(errorDialog());
    };
    const auto onSuccess = [screen, root, followers, ui](bool) {
        ui->dismissLoadingOverlay(screen);
        // The callback is a plain function and can't wait for the dialog to close, so what follows
        // the closing is detached.
        if (screen)
            detach(afterSuccessDialog(*root, *followers, root->showDialog(successDialog())));
    };
    co_await deleteAccountAndClear(*users, onError, onSuccess);
}

QCoro::Task<std::optional<bool>> confirmAccountDeletion(QWidget *context, QPointer<UserModel> users)
{
    // The confirmation is the session's to show; without one there is no account to delete.
    if (!users)
        co_return std::nullopt;
    QPointer<QWidget> screen(context);
    const QVariant closed = co_await users->dependencies().deletionUi.showConfirmation(context);
    // A dialog closed without an answer may give an invalid variant, which counts as a refusal.
    // The type is checked because toBool() alone would also accept a text such as "true".
    const bool confirmed = closed.typeId() == QMetaType::Bool && closed.toBool();
    const QVariantMap parameters{{QStringLiteral("value"), confirmed}};
    // Logged for a refusal too, with value false, and awaited before the deletion starts.
    co_await logAnalyticsEvent(QStringLiteral("delete_acc"), parameters);
    if (!confirmed)
        co_return std::nullopt;
    // The user may have left the page while the dialog was open or the event was being logged;
    // then no deletion starts.
    if (screen)
        detach(runAccountDeletion(screen, users));
    // Says that the user confirmed, not that the account is gone: the deletion runs detached and
    // reports through its own dialogs.
    co_return true;
}

}  // namespace mirrow::app
