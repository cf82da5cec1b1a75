#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "api/session/per_user_records.h"

namespace mirrow::app {

// Every member in its text form, "" when the service leaves it out.
AgentInfo agentInfoFromJson(const QJsonObject &json);
// A copy with another e-mail; the same record when none is given.
AgentInfo agentInfoWithEmail(const AgentInfo &info, const std::optional<QString> &email);

// "amount" when it reads as an integer, else "rmb"; 0 when neither does.
WithdrawalOption withdrawalOptionFromJson(const QJsonObject &json);

// Adds "date" (the instant as UTC ISO-8601 text, null when unknown), "activityItem" and "activity" (and the members of a JSON "desc") to one history item.
QJsonObject normalisePointsHistoryItem(QJsonObject item);
// Newest first; items without a date last, in the service's order.
void sortPointsHistory(QList<QJsonObject> &items);

}  // namespace mirrow::app
