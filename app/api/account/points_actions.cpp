/*
 * Carries the points, agent and withdrawal requests and brings their answers into the session. The
 * request functions know only the client: they build the fields, send them and return the reply's
 * data or throw. Above them, user actions run through a helper that waits for the request, checks
 * that the model still exists, sends failures through its error path and then updates it.
 * Background refreshes instead hand a fetch function to refreshSection under a section key. Tokens
 * are read from the model before the request is made, so no request needs the model while it
 * waits.
 */
#include "points_actions.h"

#include <QJsonArray>
#include <QPointer>

#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/session/flow_failure.h"
#include "api/session/session_lifecycle.h"
#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "core/navigation/links.h"
#include "points_records.h"
#include "section_refresh.h"

namespace mirrow::app {
namespace {

const QString kHistorySection = QStringLiteral("share_history");
const QString kAgentSection = QStringLiteral("agent_status");
const QString kOptionsSection = QStringLiteral("withdrawal_options");
// Compared exactly as the service writes it, including letter case. The status query accepts this
// reason as an answer, while an agent update treats it as a refusal with its own message.
const QString kNotActiveAgent = QStringLiteral("not active agent");

// Path and fields are taken by value so that they live in the coroutine's frame for the whole
// wait, whatever the caller does with its own copies.
QCoro::Task<ReplyEnvelope> send(ApiClient &client, QString path, FieldMap fields)
{
    RequestOptions options;
    options.params = std::move(fields);
    co_return co_await client.sendRequest(path, std::move(options));
}

// For requests whose refusals need no special reading; the points history, agent status and agent
// update evaluate their replies themselves.
QCoro::Task<QJsonObject> sendOk(ApiClient &client, QString path, FieldMap fields)
{
    const ReplyEnvelope reply = co_await send(client, path, std::move(fields));
    co_return okData(reply);
}

// None becomes an invalid QVariant while an empty text stays an empty text, so "not given" and
// "given as empty" remain different in the fields.
QVariant orNull(const std::optional<QString> &value) { return value ? QVariant(*value) : QVariant(); }

QString pointsSessionToken(const UserModel &model) { return model.user() ? model.user()->token : QString(); }

// The agent record of an answer's "agent"; none when absent. `strict`: a member that is no map fails.
std::optional<AgentInfo> agentOf(const QJsonObject &data, bool strict)
{
    const QJsonValue agent = data.value(QLatin1String("agent"));
    if (agent.isObject())
        return agentInfoFromJson(agent.toObject());
    // A missing member and an explicit null both mean no agent. A text or a list in its place
    // throws when strict and reads as none otherwise.
    if (strict && !agent.isUndefined() && !agent.isNull())
        throw ReplyShapeError("the reply's agent is not a map");
    return std::nullopt;
}

// An agent answer installed in the model and answered once; a failure is thrown after the model's error
// path.
QCoro::Task<std::optional<AgentInfo>> installAgentAnswer(UserModel &model, QCoro::Task<QJsonObject> request)
{
    QPointer<UserModel> self(&model);
    std::exception_ptr failure;
    std::optional<AgentInfo> agent;
    try {
        const QJsonObject data = co_await std::move(request);
        // Read inside the try so that a malformed agent takes the same error path as a failed
        // request.
        agent = agentOf(data, true);
    } catch (...) {
        failure = std::current_exception();
    }
    // This has to come before anything touches the model, which may have been destroyed during the
    // wait. The failure, if there was one, is then dropped in favour of FlowDropped.
    if (!self)
        throw FlowDropped(FlowDropped::Reason::ModelGone);
    if (failure)
        std::rethrow_exception(self->lifecycle().flowFailure(failure, true));
    // A successful answer without an agent passes none to the model as well, so the previous
    // record is not deliberately kept.
    self->setAgentInfo(agent);
    self->notifyListeners();
    // Answers with the model's own record, read after the listeners have run, rather than with the
    // local copy.
    co_return std::optional<AgentInfo>(self->agentInfo());
}

// The request's own answer, once: after a success the user's status is refreshed first (its failure is
// handled by the model on its own).
QCoro::Task<QJsonObject> answerAfterStatus(UserModel &model, QCoro::Task<QJsonObject> request, bool refreshStatus)
{
    // The reference must not be used after the wait, since it does not show whether the model
    // still exists; this weak pointer does.
    QPointer<UserModel> self(&model);
    std::exception_ptr failure;
    QJsonObject data;
    try {
        data = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw FlowDropped(FlowDropped::Reason::ModelGone);
    if (failure)
        std::rethrow_exception(self->lifecycle().flowFailure(failure, true));
    // Without a status refresh the listeners are notified from here. In both cases the caller gets
    // the data of the original request, not that of the refresh.
    if (refreshStatus)
        co_await self->refreshUser();
    else if (self)
        self->notifyListeners();
    co_return data;
}

// Gives a missing client the same route as a failed request: the exception is stored in the task
// and comes out where the helper awaits it, inside its try.
QCoro::Task<QJsonObject> failed(std::exception_ptr error)
{
    std::rethrow_exception(error);
    // Not reached, but it makes this function a coroutine. Without it the exception would leave at
    // the call itself, before any helper could catch it.
    co_return QJsonObject();
}

}  // namespace

QCoro::Task<QJsonObject> redeemPointsRequest(ApiClient &client, QString planId, QString token, QString method)
{
    // The client picks one of the two paths; the fields are the same for both.
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/points/redeem"),
                                              QStringLiteral("/light/dispatch/v2?cmd=exchange"));
    FieldMap fields{{QStringLiteral("pid"), planId}, {QStringLiteral("token"), token},
                    {QStringLiteral("redeem_method"), method}};
    co_return co_await sendOk(client, path, std::move(fields));
}

QCoro::Task<QJsonObject> pointsHistoryRequest(ApiClient &client, QString token)
{
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/user/points_history"),
                                              QStringLiteral("/api/app/user/points_history"));
    FieldMap fields{{QStringLiteral("token"), token}};
    const ReplyEnvelope reply = co_await send(client, path, std::move(fields));
    // Only an error envelope fails here. The reply's own status is not examined, so data with
    // another status is still returned.
    if (reply.isError())
        raiseApiError(reply);
    co_return dataMap(reply);
}

QCoro::Task<QJsonObject> agentStatusRequest(ApiClient &client, QString token)
{
    FieldMap fields{{QStringLiteral("token"), token}};
    const ReplyEnvelope reply = co_await send(client, QStringLiteral("/api/v3/user/agent/status"), std::move(fields));
    if (reply.isError())
        raiseApiError(reply);
    const QJsonObject data = dataMap(reply);
    // A user who is not an agent is a valid answer to this question, so that refusal is returned
    // as data instead of thrown. Any other status that is not "ok" throws with the service's
    // reason.
    if (data.value(QLatin1String("status")).toString() == QLatin1String("ok") || replyReason(data) == kNotActiveAgent)
        co_return data;
    throw MessageException(replyReason(data));
}

QCoro::Task<QJsonObject> agentApplyRequest(ApiClient &client, QString token)
{
    FieldMap fields{{QStringLiteral("token"), token}};
    co_return co_await sendOk(client, QStringLiteral("/api/v3/user/agent/apply"), std::move(fields));
}

// Both values are optional, but their keys are put in the fields either way, with a null value for
// the one not given.
QCoro::Task<QJsonObject> agentUpdateRequest(ApiClient &client, QString token, std::optional<QString> email,
                                            std::optional<QString> walletAddress)
{
    RequestOptions options;
    options.params = FieldMap{{QStringLiteral("token"), token},
                              {QStringLiteral("email"), orNull(email)},
                              {QStringLiteral("usdt_wallet_address"), orNull(walletAddress)}};
    const ReplyEnvelope reply = co_await client.sendRequest(QStringLiteral("/api/v3/user/agent/update"), std::move(options));
    // Maps two known reasons to their message keys, for example "invalid withdrawal info" to
    // invalid_withdrawal_info_msg; other reasons are left to reasonText.
    co_return okData(reply, [](const std::optional<QString> &reason) {
        return reasonText(reason, {{{kNotActiveAgent}, QStringLiteral("not_active_agent_msg")},
                                   {{QStringLiteral("invalid withdrawal info")}, QStringLiteral("invalid_withdrawal_info_msg")}});
    });
}

QCoro::Task<QJsonObject> withdrawalOptionsRequest(ApiClient &client, QString token)
{
    FieldMap fields{{QStringLiteral("token"), token}};
    co_return co_await sendOk(client, QStringLiteral("/api/v3/user/usdt/withdrawal-options"), std::move(fields));
}

QCoro::Task<QJsonObject> withdrawRequest(ApiClient &client, QString token, QString optionId)
{
    FieldMap fields{{QStringLiteral("token"), token}, {QStringLiteral("option_id"), optionId}};
    co_return co_await sendOk(client, QStringLiteral("/api/v3/user/usdt/withdraw"), std::move(fields));
}

QCoro::Task<QJsonObject> redeemPoints(UserModel &model, QString planId, QString method)
{
    std::shared_ptr<ApiClient> api = model.services().api;
    // The client is checked here because the request takes it by reference. The shared pointer
    // above stays in this coroutine's frame and keeps the client alive until the answer is in.
    QCoro::Task<QJsonObject> request =
        api ? redeemPointsRequest(*api, planId, pointsSessionToken(model), method)
            : failed(std::make_exception_ptr(std::runtime_error("the API client is not available")));
    // Points spent on a store credit change no plan time: the card is shown from the reply itself.
    const bool refreshStatus = method != QLatin1String("store_credit");
    auto answering = answerAfterStatus(model, std::move(request), refreshStatus);
    QJsonObject data = co_await answering;
    co_return data;
}

QCoro::Task<> refreshPointsHistory(UserModel &model)
{
    // Never marked as fetched: every call fetches, unless one is in flight.
    auto fetch = [token = pointsSessionToken(model)](ApiClient &api, QPointer<UserModel> self) -> QCoro::Task<> {
                                const QJsonObject data = co_await pointsHistoryRequest(api, token);
                                QList<QJsonObject> items;
                                // A missing or mistyped list reads as an empty array, so such a
                                // reply replaces the stored history with an empty one.
                                for (const QJsonValue &item : data.value(QLatin1String("points_histories")).toArray())
                                    items.append(normalisePointsHistoryItem(item.toObject()));
                                sortPointsHistory(items);
                                // The list is normalised and sorted completely before it is
                                // installed, so the model gets it in its final order. If the model
                                // is gone, the result is discarded.
                                if (self)
                                    self->setPointsHistory(std::move(items));
                            };
    co_await refreshSection(model, kHistorySection, std::nullopt, false, std::move(fetch));
}

QCoro::Task<> refreshAgentStatus(UserModel &model, std::optional<std::chrono::milliseconds> maxAge,
                                 std::function<void(const std::optional<AgentInfo> &)> onSuccess)
{
    // The fetch is a named value handed on: GCC 12 destroys a capturing lambda made inside the awaited
    // call twice, which released the session's token text once too often.
    auto fetch = [token = pointsSessionToken(model), onSuccess](ApiClient &api,
                                                                QPointer<UserModel> self) -> QCoro::Task<> {
                                const QJsonObject data = co_await agentStatusRequest(api, token);
                                // Read leniently: an accepted "not active agent" answer needs no
                                // agent record, and a mistyped one counts as none instead of
                                // failing the refresh.
                                const std::optional<AgentInfo> agent = agentOf(data, false);
                                if (!self)
                                    co_return;
                                self->setAgentInfo(agent);
                                // Reported after the model is updated, so the callback sees the
                                // new state. An exception it raises is logged and does not fail
                                // the fetch. The callback is known only to the fetch, so when none
                                // runs it is not called.
                                reportTo(onSuccess, self->agentInfo());
                            };
    // A lambda coroutine reads its captures from the closure, not from its own frame, so the
    // closure has to outlive the fetch. That is why it is moved along instead of being passed by
    // reference to a local.
    co_await refreshSection(model, kAgentSection, maxAge, true, std::move(fetch));
}

QCoro::Task<std::optional<AgentInfo>> applyForAgent(UserModel &model)
{
    std::shared_ptr<ApiClient> api = model.services().api;
    QCoro::Task<QJsonObject> request =
        api ? agentApplyRequest(*api, pointsSessionToken(model))
            : failed(std::make_exception_ptr(std::runtime_error("the API client is not available")));
    // The helper installs the returned agent in the model and notifies listeners, so the caller
    // needs the answer only for its own display.
    auto installing = installAgentAnswer(model, std::move(request));
    std::optional<AgentInfo> agent = co_await installing;
    co_return agent;
}

QCoro::Task<std::optional<AgentInfo>> updateAgentInfo(UserModel &model, std::optional<QString> email,
                                                      std::optional<QString> walletAddress)
{
    std::shared_ptr<ApiClient> api = model.services().api;
    // An update takes the same route as an application: the agent in the reply replaces the
    // model's record, and the arguments are not written to the model directly.
    QCoro::Task<QJsonObject> request =
        api ? agentUpdateRequest(*api, pointsSessionToken(model), email, walletAddress)
            : failed(std::make_exception_ptr(std::runtime_error("the API client is not available")));
    auto installing = installAgentAnswer(model, std::move(request));
    std::optional<AgentInfo> agent = co_await installing;
    co_return agent;
}

QCoro::Task<> refreshWithdrawalOptions(UserModel &model, std::optional<std::chrono::milliseconds> maxAge)
{
    // The token is copied when the refresh is asked for, so the fetch needs the model only at the
    // end, to store the options.
    auto fetch = [token = pointsSessionToken(model)](ApiClient &api, QPointer<UserModel> self) -> QCoro::Task<> {
                                const QJsonObject data = co_await withdrawalOptionsRequest(api, token);
                                QList<WithdrawalOption> options;
                                // An entry that is not a map is converted from an empty object
                                // rather than skipped, so the list keeps the reply's length and
                                // order.
                                for (const QJsonValue &item : data.value(QLatin1String("options")).toArray())
                                    options.append(withdrawalOptionFromJson(item.toObject()));
                                if (self)
                                    self->setWithdrawalOptions(std::move(options));
                            };
    co_await refreshSection(model, kOptionsSection, maxAge, true, std::move(fetch));
}

QCoro::Task<QJsonObject> withdrawUsdt(UserModel &model, QString optionId)
{
    std::shared_ptr<ApiClient> api = model.services().api;
    QCoro::Task<QJsonObject> request =
        api ? withdrawRequest(*api, pointsSessionToken(model), optionId)
            : failed(std::make_exception_ptr(std::runtime_error("the API client is not available")));
    // A withdrawal asks for the status refresh in every case, unlike a redemption, where it
    // depends on the method.
    auto answering = answerAfterStatus(model, std::move(request), true);
    QJsonObject data = co_await answering;
    co_return data;
}

QString buildReferralLink(const Navigation *navigation, const QString &code)
{
    // Without a code the result is an empty text instead of a link with an empty "u" parameter, so
    // callers can test for emptiness.
    if (code.isEmpty())
        return QString();
    return buildConfigLink(navigation, QStringLiteral("referral_link"), {{QStringLiteral("u"), code}});
}

}  // namespace mirrow::app
