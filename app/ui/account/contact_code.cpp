/*
 * Sends one verification request and turns its outcome into callbacks. The session's details are
 * gathered before the wait, an exception is held until the try block is left, and a failure then
 * goes through the user model's error handling.
 */
#include "contact_code.h"

#include <QPointer>

#include "api/api_client.h"
#include "api/auth/credential_rules.h"
#include "api/endpoints/account_endpoints.h"
#include "api/session/user_model.h"
#include "core/helpers/report_to.h"

namespace mirrow::app {

QCoro::Task<> sendContactCode(UserModel &users, std::optional<QString> contact, QString type, ErrorCallback onError,
                              DoneCallback onFinally, QString password, DoneCallback onSuccess,
                              std::optional<QString> confirmContact)
{
    // The model may be destroyed during the wait, so the request's data is copied into `change`
    // first and the model is used afterwards only through this guarded pointer.
    QPointer<UserModel> model(&users);
    const std::optional<User> &session = users.user();
    ContactChange change;
    change.kind = type;
    change.contact = contact;
    change.password = password;
    change.token = session ? session->token : QString();
    if (session)
        change.currentContact = type == kPhoneKind ? session->phone : session->email;
    std::shared_ptr<ApiClient> api = users.services().api;

    std::exception_ptr failure;
    try {
        // Thrown inside the try, so a missing client is reported like a failed request.
        if (!api)
            throw std::runtime_error("the API client is not available");
        auto send = sendContactVerification(*api, change, confirmContact);
        co_await send;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        reportTo(onFinally);
        reportTo(onSuccess);
        co_return;
    }
    // Without the model its error handling cannot run: the caller gets onFinally, but not onError.
    if (!model) {
        reportTo(onFinally);
        co_return;
    }
    UserModelErrorOptions options;
    options.onError = std::move(onError);
    options.onDone = std::move(onFinally);
    options.notify = false;
    model->handleUserModelError(failure, options);
}

}  // namespace mirrow::app
