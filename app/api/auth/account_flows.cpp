// The account flows of the session: each runs one account request of api/endpoints and answers through its
// task; failures go through the lifecycle's error path first.
#include "account_flows.h"

#include <QPointer>

#include "api/api_client.h"
#include "api/endpoints/account_endpoints.h"
#include "credential_rules.h"
#include "api/session/flow_failure.h"
#include "api/session/session_changes.h"
#include "api/session/session_lifecycle.h"
#include "api/session/session_state.h"
#include "status_flow.h"

namespace mirrow::app {
namespace {

QCoro::Task<std::optional<QString>> tokenOf(QCoro::Task<User> signedIn)
{
    const User user = co_await std::move(signedIn);
    co_return std::optional<QString>(user.token);
}

// A step after which the status is fetched with the session's own token.
QCoro::Task<std::optional<QString>> withSessionToken(QCoro::Task<> step)
{
    co_await std::move(step);
    co_return std::optional<QString>();
}

template <typename Result>
using FlowRequest = std::function<QCoro::Task<Result>(ApiClient &)>;

// The request of a flow that ends in no session: its result, or what the flow throws after the lifecycle's
// error path (which notifies when `notify`). Callers pass a named request: GCC destroys a lambda that is
// converted to a coroutine's parameter twice.
template <typename Result>
QCoro::Task<Result> answerOf(const AccountFlowParts &parts, FlowRequest<Result> request, bool notify)
{
    QPointer<SessionLifecycle> self(&parts.lifecycle);
    std::exception_ptr failure;
    Result result{};
    try {
        // A copy: the parts go with the model while the request waits.
        const std::shared_ptr<ApiClient> api = parts.api;
        if (!api)
            throw std::runtime_error("the API client is not available");
        result = co_await request(*api);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw FlowDropped(FlowDropped::Reason::ModelGone);
    if (failure)
        std::rethrow_exception(self->flowFailure(failure, notify));
    co_return result;
}

// A request that answers nothing: the flow is done when its step is.
QCoro::Task<> stepOf(const AccountFlowParts &parts, std::function<QCoro::Task<>(ApiClient &)> step, bool notify)
{
    FlowRequest<bool> request = [step = std::move(step)](ApiClient &api) -> QCoro::Task<bool> {
        auto running = step(api);
        co_await running;
        co_return true;
    };
    auto answering = answerOf(parts, std::move(request), notify);
    co_await answering;
}

// A flow that ends in a session: the answer is the installed user.
QCoro::Task<User> installedBy(const AccountFlowParts &parts, StatusFlowRequest request, RefreshUserOptions refresh)
{
    auto running = runStatusFlow(parts.lifecycle, parts.api, std::move(request), std::move(refresh));
    std::optional<User> installed = co_await running;
    // A status answer for a session that went meanwhile installs nothing: there is nothing to show.
    if (!installed)
        throw FlowDropped(FlowDropped::Reason::SessionEnded);
    co_return *installed;
}

}  // namespace

QHash<QString, QString> &AccountFlows::captchaImages()
{
    static QHash<QString, QString> *images = new QHash<QString, QString>();
    return *images;
}

QCoro::Task<QList<QJsonObject>> AccountFlows::checkDeviceLimit(QString name, QString password)
{
    FlowRequest<QList<QJsonObject>> request = [name, password](ApiClient &api) {
        return queryDeviceLimit(api, name, password);
    };
    auto answering = answerOf(m_parts, std::move(request), true);
    QList<QJsonObject> devices = co_await answering;
    co_return devices;
}

QCoro::Task<User> AccountFlows::signIn(QString name, QString password, std::optional<QString> tid)
{
    RefreshUserOptions refresh;
    refresh.devices = true;
    StatusFlowRequest request = [name, password, tid](ApiClient &client) {
        return tokenOf(requestSignIn(client, name, password, tid));
    };
    auto installing = installedBy(m_parts, std::move(request), std::move(refresh));
    User user = co_await installing;
    co_return user;
}

QCoro::Task<QJsonObject> AccountFlows::sendVerificationCode(QString purpose, QString name, std::optional<QString> kind,
                                                            std::optional<bool> resend)
{
    FlowRequest<QJsonObject> request = [purpose, name, kind, resend](ApiClient &api) {
        return requestVerificationCode(api, purpose, name, kind, resend);
    };
    auto answering = answerOf(m_parts, std::move(request), false);
    const QJsonObject data = co_await answering;
    const QString picture = data.value(QLatin1String("base64_verification_image")).toString();
    if (!picture.isEmpty() && !name.isEmpty())
        captchaImages().insert(name, picture);
    co_return data;
}

QCoro::Task<QStringList> AccountFlows::suggestUsernames()
{
    FlowRequest<QStringList> request = [](ApiClient &api) { return fetchUsernameSuggestions(api); };
    auto answering = answerOf(m_parts, std::move(request), false);
    QStringList names = co_await answering;
    co_return names;
}

QCoro::Task<User> AccountFlows::signUp(SignUpRequest request)
{
    RefreshUserOptions refresh;
    refresh.markNew = true;
    const AccountTunnelFacts &tunnel = m_parts.tunnel;
    StatusFlowRequest send = [request, &tunnel](ApiClient &client) {
        return tokenOf(requestSignUp(client, request, tunnel));
    };
    auto installing = installedBy(m_parts, std::move(send), std::move(refresh));
    User user = co_await installing;
    co_return user;
}

QCoro::Task<User> AccountFlows::changePassword(QString name, QString password, QString code)
{
    StatusFlowRequest send = [name, password, code](ApiClient &client) {
        return tokenOf(requestPasswordChange(client, name, password, code));
    };
    RefreshUserOptions refresh;
    auto installing = installedBy(m_parts, std::move(send), std::move(refresh));
    User user = co_await installing;
    co_return user;
}

QCoro::Task<User> AccountFlows::continueAsGuest()
{
    QPointer<SessionLifecycle> self(&m_parts.lifecycle);
    // A refusal is the home page's to explain; the listeners have nothing new to show.
    AccountTunnelFacts &tunnel = m_parts.tunnel;
    FlowRequest<User> request = [&tunnel](ApiClient &api) { return fetchGuestSession(api, tunnel); };
    auto answering = answerOf(m_parts, std::move(request), false);
    User guest = co_await answering;
    if (!self)
        throw FlowDropped(FlowDropped::Reason::ModelGone);
    // Install, store, then tell.
    m_parts.changes.install(guest);
    storeUserSecurely(guest);
    emit self->changed();
    co_return guest;
}

QCoro::Task<> AccountFlows::resetPassword(QString newPassword)
{
    const std::optional<User> &session = m_parts.session.user();
    const QString token = session ? session->token : QString();
    std::function<QCoro::Task<>(ApiClient &)> step = [newPassword, token](ApiClient &api) {
        return requestPasswordReset(api, newPassword, token);
    };
    auto resetting = stepOf(m_parts, std::move(step), false);
    co_await resetting;
}

QCoro::Task<> AccountFlows::sendContactCode(std::optional<QString> contact, QString kind, QString password,
                                            std::optional<QString> confirmContact)
{
    const std::optional<User> &session = m_parts.session.user();
    ContactChange change;
    change.kind = kind;
    change.contact = contact;
    change.password = password;
    change.token = session ? session->token : QString();
    if (session)
        change.currentContact = kind == kPhoneKind ? session->phone : session->email;
    std::function<QCoro::Task<>(ApiClient &)> step = [change, confirmContact](ApiClient &api) {
        return sendContactVerification(api, change, confirmContact);
    };
    auto sending = stepOf(m_parts, std::move(step), false);
    co_await sending;
}

QCoro::Task<User> AccountFlows::confirmContactVerification(QString code, QString contact, QString kind,
                                                           QString password)
{
    QPointer<SessionLifecycle> self(&m_parts.lifecycle);
    SessionState *state = &m_parts.session;
    StatusFlowRequest send = [self, state, code, contact, kind, password](ApiClient &client) {
        // Read when the request leaves, after any status request it waited for; the state goes with the
        // lifecycle's model.
        const std::optional<User> session = self ? state->user() : std::nullopt;
        ContactChange change;
        change.kind = kind;
        change.contact = contact;
        change.password = password;
        if (session)
            change.currentContact = kind == QLatin1String("phone") ? session->phone : session->email;
        change.token = session ? session->token : QString();
        return withSessionToken(requestContactConfirmation(client, code, change));
    };
    RefreshUserOptions refresh;
    auto installing = installedBy(m_parts, std::move(send), std::move(refresh));
    User user = co_await installing;
    co_return user;
}

}  // namespace mirrow::app
