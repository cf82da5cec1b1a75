/*
 * Holds account requests in two layers. The lower functions take an ApiClient, send one request
 * and raise on an error reply. The upper ones take the user model, run such a request inside a try
 * block and keep the exception until the block is left. They then check that the model still
 * exists, throw FlowDropped if it does not, and otherwise rethrow what the lifecycle's flowFailure
 * makes of the error. Only switchPlan changes the session: it installs the returned user, stores
 * it, and notifies.
 */
#include "account_actions.h"

#include <QJsonArray>
#include <QPointer>

#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/session/user_model.h"
#include "api/session/flow_failure.h"
#include "api/session/session_lifecycle.h"
#include "core/guarded_scope.h"
#include "core/values/server_values.h"
#include "core/logs/caught.h"

namespace mirrow::app {
namespace {

// The poster e-mail renders and sends a picture on the service's side.
constexpr auto kPosterTimeout = std::chrono::seconds(60);

// Meant to be detached: nobody awaits it, so a failure is logged here. The tunnel is held by
// reference and must outlive the task.
QCoro::Task<> turnOffQuietly(TunnelSwitchOff &tunnel)
{
    try {
        co_await tunnel.switchOff();
    } catch (...) {
        logCaught(QStringLiteral("Switching the tunnel off"));
    }
}

// Throws when there is no client. The callers use it inside their try blocks, so this takes the
// same way through flowFailure as a failed request. The returned pointer keeps the client alive
// while the request runs.
std::shared_ptr<ApiClient> requireApi(const UserModel &model)
{
    if (!model.services().api)
        throw std::runtime_error("the API client is not available");
    return model.services().api;
}

QString tokenOf(const UserModel &model) { return model.user() ? model.user()->token : QString(); }

}  // namespace

QCoro::Task<QStringList> fetchContactList(ApiClient &client)
{
    RequestOptions options;
    options.params = FieldMap();
    options.mode = QStringLiteral("post");
    const ReplyEnvelope reply = co_await client.sendRequest(QStringLiteral("/api/v3/users/contact/get"), std::move(options));
    const QJsonObject data = okData(reply);
    QStringList names;
    // An entry without a text becomes an empty name, so the list keeps the length and order of the
    // reply.
    for (const QJsonValue &name : data.value(QLatin1String("usernames")).toArray())
        names.append(scalarText(name).value_or(QString()));
    co_return names;
}

QCoro::Task<User> requestPlanSwitch(ApiClient &client, QString token, QString orderId)
{
    RequestOptions options;
    options.params = FieldMap{{QStringLiteral("token"), token}, {QStringLiteral("oid"), orderId}};
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/user/plan/switch"),
                                              QStringLiteral("/api/app/user_plan/switch"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    if (reply.isError())
        raiseApiError(reply);
    const QJsonObject data = dataMap(reply);
    // A status other than "ok" is still accepted when it only says that the plan has run out of
    // time or traffic, because the plan is installed all the same.
    if (data.value(QLatin1String("status")).toString() != QLatin1String("ok") && !outOfTimeOrTraffic(data))
        throw MessageException(replyReason(data));
    User user = userFromStatusReply(data);
    // A reply that leaves the token out still belongs to the session that sent it.
    if (user.token.isEmpty())
        user.token = token;
    co_return user;
}

QCoro::Task<QJsonObject> requestEmailPoster(ApiClient &client, QString token, EmailPoster poster)
{
    FieldMap fields{{QStringLiteral("token"), token}, {QStringLiteral("to"), poster.to},
                    {QStringLiteral("pass_type"), poster.passType}};
    // The code and the link are sent only when set, while the sender's name and the message go out
    // even when empty.
    if (poster.redeemCode)
        fields.insert(QStringLiteral("redeem_code"), *poster.redeemCode);
    fields.insert(QStringLiteral("sender_name"), poster.senderName);
    fields.insert(QStringLiteral("message"), poster.message);
    if (poster.qrLink)
        fields.insert(QStringLiteral("qr_link"), *poster.qrLink);
    RequestOptions options;
    options.params = fields;
    options.timeout = kPosterTimeout;
    const ReplyEnvelope reply = co_await client.sendRequest(QStringLiteral("/api/v3/email/poster"), std::move(options));
    co_return okData(reply);
}

QCoro::Task<QString> fetchWebLogo(ApiClient &client, QString url)
{
    RequestOptions options;
    options.params = FieldMap{{QStringLiteral("url"), url}};
    options.mode = QStringLiteral("post");
    const ReplyEnvelope reply = co_await client.sendRequest(QStringLiteral("/api/v3/web-logo"), std::move(options));
    co_return scalarText(okData(reply).value(QLatin1String("base64_logo"))).value_or(QString());
}

QCoro::Task<QStringList> fetchContacts(UserModel &model)
{
    QPointer<UserModel> self(&model);
    std::exception_ptr failure;
    QStringList names;
    try {
        std::shared_ptr<ApiClient> api = requireApi(model);
        names = co_await fetchContactList(*api);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the failure check because the error path runs through the model. With the model
    // gone, the caller gets FlowDropped even if the names arrived.
    if (!self)
        throw FlowDropped(FlowDropped::Reason::ModelGone);
    if (failure)
        std::rethrow_exception(self->lifecycle().flowFailure(failure, false));
    co_return names;
}

QCoro::Task<User> switchPlan(UserModel &model, QString orderId)
{
    QPointer<UserModel> self(&model);
    std::shared_ptr<ApiClient> api;
    std::exception_ptr failure;
    User installed;
    try {
        api = requireApi(model);
        User switched = co_await requestPlanSwitch(*api, tokenOf(model), orderId);
        // Leaves the try block before the session is touched. The catch keeps this exception, and
        // the same check after the block throws FlowDropped to the caller.
        if (!self)
            throw FlowDropped(FlowDropped::Reason::ModelGone);
        self->setSession(std::move(switched));
        if (self->user()) {
            // Read back from the model, so the value stored and returned is the session as the
            // model holds it, not the raw reply.
            installed = *self->user();
            // A session without a token is kept in the model but not written to the store.
            if (!installed.token.isEmpty())
                storeUserSecurely(installed);
        }
        // Reached only after a successful switch: the reply already was the user's status, so it
        // is marked as fetched.
        api->markFetched(QStringLiteral("user_status"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw FlowDropped(FlowDropped::Reason::ModelGone);
    if (failure)
        std::rethrow_exception(self->lifecycle().flowFailure(failure, true));
    // The new plan can be active and yet used up, and then the tunnel is switched off. Detached,
    // so the caller gets its user without waiting for that.
    if (outOfTimeOrTraffic(installed.data))
        detach(turnOffQuietly(self->dependencies().tunnel));
    self->notifyListeners();
    co_return installed;
}

QCoro::Task<> sendEmailPoster(UserModel &model, EmailPoster poster)
{
    QPointer<UserModel> self(&model);
    std::exception_ptr failure;
    try {
        std::shared_ptr<ApiClient> api = requireApi(model);
        co_await requestEmailPoster(*api, tokenOf(model), std::move(poster));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw FlowDropped(FlowDropped::Reason::ModelGone);
    if (failure)
        std::rethrow_exception(self->lifecycle().flowFailure(failure, true));
}

}  // namespace mirrow::app
