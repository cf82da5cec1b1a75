#pragma once

#include <QJsonObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/session/per_user_records.h"

namespace mirrow::app {

class Navigation;

class ApiClient;
class UserModel;

// --- Endpoints: an error envelope raises ApiException, a refusal MessageException ----------------------
QCoro::Task<QJsonObject> redeemPointsRequest(ApiClient &client, QString planId, QString token, QString method);
QCoro::Task<QJsonObject> pointsHistoryRequest(ApiClient &client, QString token);
// A user who is no agent ("not active agent") is an answer, not a refusal.
QCoro::Task<QJsonObject> agentStatusRequest(ApiClient &client, QString token);
QCoro::Task<QJsonObject> agentApplyRequest(ApiClient &client, QString token);
// Both values are sent, null when not given.
QCoro::Task<QJsonObject> agentUpdateRequest(ApiClient &client, QString token, std::optional<QString> email,
                                            std::optional<QString> walletAddress);
QCoro::Task<QJsonObject> withdrawalOptionsRequest(ApiClient &client, QString token);
QCoro::Task<QJsonObject> withdrawRequest(ApiClient &client, QString token, QString optionId);

// --- User model operations ---------------------------------------------------------------------------------
// The actions answer once, as their task's value or a thrown error (after the model's error path), as the
// account flows do (FlowDropped: nothing to show); the refreshes never raise.
// Points for plan time ("plan") or for a store credit ("store_credit"): the reply's data; for plan time
// after the user's status (new plan end, balance) was refreshed, whose failure goes to the model's error
// path, not to the caller.
QCoro::Task<QJsonObject> redeemPoints(UserModel &model, QString planId, QString method);
QCoro::Task<> refreshPointsHistory(UserModel &model);
QCoro::Task<> refreshAgentStatus(UserModel &model, std::optional<std::chrono::milliseconds> maxAge,
                                 std::function<void(const std::optional<AgentInfo> &)> onSuccess = {});
// The agent record installed in the model.
QCoro::Task<std::optional<AgentInfo>> applyForAgent(UserModel &model);
QCoro::Task<std::optional<AgentInfo>> updateAgentInfo(UserModel &model, std::optional<QString> email,
                                                      std::optional<QString> walletAddress);
QCoro::Task<> refreshWithdrawalOptions(UserModel &model, std::optional<std::chrono::milliseconds> maxAge);
// Pays points out: the withdrawal's data, once the balance was refreshed (whose failure goes to the model's
// error path, not to the caller).
QCoro::Task<QJsonObject> withdrawUsdt(UserModel &model, QString optionId);

// The configured referral link (`navigation`'s configuration) with `u` = the code; "" for an empty code or
// without a configured link.
QString buildReferralLink(const Navigation *navigation, const QString &code);

}  // namespace mirrow::app
