#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "api/session/per_user_records.h"

namespace mirrow::app {

struct Plan;

// What the points pages decide from the records alone, apart from the widgets that show it.

// Whether the agent programme offers withdrawals: the remote value "agent_feature_status" is either a flag
// or a JSON object whose "withdraw" entry is the flag; a missing value or entry means yes. A text that
// starts like an object but is no JSON reads as no.
bool withdrawFeatureEnabled(const std::optional<QString> &featureStatus);
// The same from the current remote configuration.
bool withdrawFeatureEnabled();

enum class AgentState { Active, InReview, NotAgent };
AgentState agentStateOf(const std::optional<AgentInfo> &agent);

// The plan's "points" price as a whole number; none when it is missing or not an integer.
std::optional<qint64> planPointPrice(const Plan &plan);
// What redeeming the plan costs of the balance: a tenth of its points price, rounded down; 0 without one.
qint64 planPointCost(const Plan &plan);
// The drop-down's text for a point plan: its name, devices and cost.
QString pointPlanLabel(const Plan &plan);
// The drop-down's text for a withdrawal option: its points and the amount paid out.
QString withdrawalOptionLabel(const WithdrawalOption &option);

// Why a withdrawal cannot start, in the order the user has to mend it: not an active agent, too few points
// for the option, no wallet address to pay to. None when it can.
std::optional<QString> withdrawalCheck(const std::optional<AgentInfo> &agent, qint64 balance,
                                       const std::optional<WithdrawalOption> &option);

// The dialog a refused point action shows for a reason code.
enum class OutcomeKind { Warning, Error, Success };
enum class PointErrorAction { None, ScrollToAgent, OpenAgentPage, ShowAgentRules };
struct PointActionError {
    OutcomeKind kind = OutcomeKind::Error;
    QString titleKey;
    // Already translated; the code itself for a reason the app does not know.
    QString message;
    // Empty without an action.
    QString actionKey;
    PointErrorAction action = PointErrorAction::None;
};
PointActionError pointActionErrorFor(const QString &code);

// One history entry's activity cell: its text, and the store-credit pill when the entry produced a card.
struct HistoryActivity {
    QString text;
    QString cardNumber;
    QString pillText;
};
HistoryActivity historyActivityOf(const QJsonObject &entry);
// The entry's date as the list shows it ("yyyy-MM-dd", local time), else "not_applicable" translated.
QString historyDateText(const QJsonObject &entry);
// The entry's point change as it came, else "not_applicable" translated.
QString historyPointsText(const QJsonObject &entry);

// The download link the refer-the-app page shows: the first configured of "refer_app_link",
// "computer_refer_mobile" and "official_web_domain"; empty when none is.
QString referAppLink();

}  // namespace mirrow::app
