// The account actions of UserModel: each runs one account request of api/endpoints and reports through
// the model's callbacks and error path.
#include <QPointer>

#include "api/api_client.h"
#include "api/endpoints/account_endpoints.h"
#include "api/session/user_model.h"
#include "core/logs/app_log.h"
#include "status_flow.h"

namespace mirrow::app {
namespace {

// A caller's callback must not break the action that reports to it: what it raises is logged and dropped.
template <typename Callback, typename... Args>
void report(const Callback &callback, Args &&...args)
{
    // Callers may leave out a callback; calling an empty std::function would throw
    // std::bad_function_call.
    if (!callback)
        return;
    try {
        callback(std::forward<Args>(args)...);
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("account callback failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        debugLog(QStringLiteral("account callback failed"));
    }
}

std::exception_ptr missingClient()
{
    // Made as a pointer so that callers rethrow it inside their own try block, and a missing
    // client takes the same path as a failed request.
    return std::make_exception_ptr(std::runtime_error("the API client is not available"));
}

UserModelErrorOptions errorOptions(ErrorCallback onError, bool notify, DoneCallback onDone = {})
{
    UserModelErrorOptions options;
    options.onError = std::move(onError);
    options.notify = notify;
    options.onDone = std::move(onDone);
    return options;
}

QCoro::Task<std::optional<QString>> tokenOf(QCoro::Task<User> signedIn)
{
    // The task is a by-value parameter, so it lives in this coroutine's frame until the sign-in
    // has finished. Of the user it yields, only the token is passed on.
    const User user = co_await std::move(signedIn);
    co_return std::optional<QString>(user.token);
}

// A step after which the status is fetched with the session's own token.
QCoro::Task<std::optional<QString>> withSessionToken(QCoro::Task<> step)
{
    co_await std::move(step);
    co_return std::optional<QString>();
}

}  // namespace

QHash<QString, QString> &UserModel::captchaImages()
{
    // Allocated once and never deleted, so the map outlives every model and is not destroyed at
    // program exit. All models share it, keyed by the account name.
    static QHash<QString, QString> *images = new QHash<QString, QString>();
    return *images;
}

QCoro::Task<> UserModel::checkDeviceLimit(QString name, QString password, DeviceListCallback onSuccess,
                                          ErrorCallback onError)
{
    // The model can be destroyed while the request waits. The QPointer then turns null, and no
    // member may be touched after the await until it has been checked.
    QPointer<UserModel> self(this);
    // The local shared_ptr keeps the client alive for the whole request, even if the model that
    // holds m_services goes first.
    std::shared_ptr<ApiClient> api = m_services.api;
    // The failure is held until after the try block, so that success and failure both pass the
    // check on self before the model is used.
    std::exception_ptr failure;
    QList<QJsonObject> devices;
    try {
        if (!api)
            std::rethrow_exception(missingClient());
        devices = co_await queryDeviceLimit(*api, name, password);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the model gone neither callback runs; the caller hears nothing.
    if (!self)
        co_return;
    if (failure) {
        handleUserModelError(failure, errorOptions(std::move(onError), true));
        co_return;
    }
    report(onSuccess, devices);
}

QCoro::Task<> UserModel::signIn(QString name, QString password, std::optional<QString> tid, UserCallback onSuccess,
                                ErrorCallback onError)
{
    RefreshUserOptions refresh;
    // Of the flows here, only sign-in sets this option.
    refresh.devices = true;
    refresh.onSuccess = installedUserCallback(std::move(onSuccess));
    refresh.onError = std::move(onError);
    // The name, password and tid are copied into the lambda, which runs when the flow sends the
    // request and not here.
    StatusFlowRequest request = [name, password, tid](ApiClient &client) {
        return tokenOf(requestSignIn(client, name, password, tid));
    };
    // Nothing of the model is used after this await, so unlike the actions above and below this
    // one needs no QPointer.
    co_await runStatusFlow(*this, std::move(request), std::move(refresh));
}

QCoro::Task<> UserModel::sendVerificationCode(QString purpose, QString name, std::optional<QString> kind,
                                              std::optional<bool> resend, ReplyDataCallback onSuccess,
                                              ErrorCallback onError)
{
    QPointer<UserModel> self(this);
    std::shared_ptr<ApiClient> api = m_services.api;
    std::exception_ptr failure;
    QJsonObject data;
    try {
        if (!api)
            std::rethrow_exception(missingClient());
        data = co_await requestVerificationCode(*api, purpose, name, kind, resend);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // Passes notify as false, where checkDeviceLimit passes true.
        handleUserModelError(failure, errorOptions(std::move(onError), false));
        co_return;
    }
    // A missing or non-text field gives an empty string, so a reply without an image leaves the
    // map as it was.
    const QString picture = data.value(QLatin1String("base64_verification_image")).toString();
    // Stored before onSuccess runs, so the callback can already look the image up by name. A newer
    // image for the same name replaces the older one.
    if (!picture.isEmpty() && !name.isEmpty())
        captchaImages().insert(name, picture);
    report(onSuccess, data);
}

QCoro::Task<> UserModel::suggestUsernames(NamesCallback onSuccess, ErrorCallback onError)
{
    QPointer<UserModel> self(this);
    std::shared_ptr<ApiClient> api = m_services.api;
    std::exception_ptr failure;
    QStringList names;
    try {
        if (!api)
            std::rethrow_exception(missingClient());
        // Held in a local until self has been checked; the names reach the caller but are not kept
        // in the model.
        names = co_await fetchUsernameSuggestions(*api);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        handleUserModelError(failure, errorOptions(std::move(onError), false));
        co_return;
    }
    report(onSuccess, names);
}

QCoro::Task<> UserModel::signUp(SignUpRequest request, UserCallback onSuccess, ErrorCallback onError)
{
    RefreshUserOptions refresh;
    // Set for sign-up alone; changePassword runs the same kind of flow without it.
    refresh.markNew = true;
    refresh.onSuccess = installedUserCallback(std::move(onSuccess));
    refresh.onError = std::move(onError);
    StatusFlowRequest send = [request](ApiClient &client) { return tokenOf(requestSignUp(client, request)); };
    co_await runStatusFlow(*this, std::move(send), std::move(refresh));
}

QCoro::Task<> UserModel::changePassword(QString name, QString password, QString code, UserCallback onSuccess,
                                        ErrorCallback onError)
{
    RefreshUserOptions refresh;
    refresh.onSuccess = installedUserCallback(std::move(onSuccess));
    refresh.onError = std::move(onError);
    // The reply to a password change yields a user like a sign-in does, so its token feeds the
    // status flow in the same way.
    StatusFlowRequest send = [name, password, code](ApiClient &client) {
        return tokenOf(requestPasswordChange(client, name, password, code));
    };
    co_await runStatusFlow(*this, std::move(send), std::move(refresh));
}

QCoro::Task<> UserModel::continueAsGuest(DoneCallback onDone, UserCallback onSuccess, ErrorCallback onError)
{
    QPointer<UserModel> self(this);
    std::shared_ptr<ApiClient> api = m_services.api;
    std::exception_ptr failure;
    User guest;
    try {
        if (!api)
            std::rethrow_exception(missingClient());
        guest = co_await fetchGuestSession(*api);
    } catch (...) {
        failure = std::current_exception();
    }
    // onDone still runs when the model is gone, so a caller waiting for the end is released;
    // onSuccess and onError are not called.
    if (!self) {
        report(onDone);
        co_return;
    }
    if (failure) {
        // onDone travels with the error options here and is not called in this function, which
        // keeps it from being reported twice.
        handleUserModelError(failure, errorOptions(std::move(onError), true, std::move(onDone)));
        co_return;
    }
    // Install, store, then tell.
    setSession(guest);
    storeUserSecurely(guest);
    report(onDone);
    report(onSuccess, guest);
    // Listeners are told last, after the session is installed and the caller's own callbacks have
    // run.
    notifyListeners();
}

QCoro::Task<> UserModel::resetPassword(QString newPassword, DoneCallback onDone, std::function<void()> onSuccess,
                                       ErrorCallback onError)
{
    QPointer<UserModel> self(this);
    std::shared_ptr<ApiClient> api = m_services.api;
    // Taken before the first await, while the model certainly exists. Without a signed-in user the
    // token is empty and the request is still made.
    const QString token = m_user ? m_user->token : QString();
    std::exception_ptr failure;
    try {
        if (!api)
            std::rethrow_exception(missingClient());
        co_await requestPasswordReset(*api, newPassword, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        report(onDone);
        co_return;
    }
    if (failure) {
        handleUserModelError(failure, errorOptions(std::move(onError), false, std::move(onDone)));
        co_return;
    }
    // On success onDone comes before onSuccess, the same order as in continueAsGuest.
    report(onDone);
    report(onSuccess);
}

QCoro::Task<> UserModel::confirmContactVerification(QString code, QString contact, QString kind, QString password,
                                                    DoneCallback onDone, UserCallback onSuccess, ErrorCallback onError)
{
    RefreshUserOptions refresh;
    refresh.onDone = std::move(onDone);
    refresh.onSuccess = installedUserCallback(std::move(onSuccess));
    refresh.onError = std::move(onError);
    // Held for the lambda below, which may run after a wait and must not reach through a bare
    // this.
    QPointer<UserModel> self(this);
    StatusFlowRequest send = [self, code, contact, kind, password](ApiClient &client) {
        // Read when the request leaves, after any status request it waited for.
        const std::optional<User> session = self ? self->user() : std::nullopt;
        ContactChange change;
        change.kind = kind;
        change.contact = contact;
        change.password = password;
        // Kind "phone" takes the session's phone as the current contact; any other kind takes its
        // email. Without a session the field stays unset.
        if (session)
            change.currentContact = kind == QLatin1String("phone") ? session->phone : session->email;
        change.token = session ? session->token : QString();
        // The confirmation returns no user and so no new token, hence the wrapper that answers
        // with an empty optional.
        return withSessionToken(requestContactConfirmation(client, code, change));
    };
    co_await runStatusFlow(*this, std::move(send), std::move(refresh));
}

}  // namespace mirrow::app
