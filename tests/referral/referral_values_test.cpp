// What the points pages work out from the records alone: the withdraw switch, point costs, the order of
// the withdrawal checks, the refusal dialogs and the history's activity texts.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "core/i18n/locale_model.h"
#include "store/plan.h"
#include "store/prices.h"
#include "ui/referral/referral_values.h"

namespace mirrow::test {
namespace {

// One stored setting and the switch state expected from it. A value of nullopt means nothing is
// stored at all, which differs from a stored empty object. The name ends up in the name of the
// running test.
struct FeatureRow {
    const char *name;
    std::optional<QString> value;
    bool withdraw;
};
// Only a clear "off" or an unreadable object turns the switch off. No value, an object without the
// entry and a null entry all leave it on, while a text that is no object is read as the flag
// itself. "{withdraw" opens like an object but does not parse, and it counts as off rather than as
// absent.
const FeatureRow kFeatureRows[] = {
    {"absent", std::nullopt, true},
    {"objectWithoutEntry", QStringLiteral("{}"), true},
    {"objectTrue", QStringLiteral(R"({"withdraw": true})"), true},
    {"objectFalse", QStringLiteral(R"({"withdraw": false})"), false},
    {"objectZeroText", QStringLiteral(R"({"withdraw": "0"})"), false},
    {"objectOnText", QStringLiteral(R"({"withdraw": "ON"})"), true},
    {"objectNull", QStringLiteral(R"({"withdraw": null})"), true},
    {"plainFalse", QStringLiteral("false"), false},
    {"plainOne", QStringLiteral("1"), true},
    {"brokenObject", QStringLiteral("{withdraw"), false},
};

// The fixture holds no state; it only ties the rows to the test body, so a new case needs just a
// new row in the table.
class WithdrawFeature : public ::testing::TestWithParam<FeatureRow> {};

TEST_P(WithdrawFeature, ReadsTheFlagOrTheObjectsEntry)
{
    EXPECT_EQ(app::withdrawFeatureEnabled(GetParam().value), GetParam().withdraw);
}
// GoogleTest takes only letters, digits and underscores in these names and wants them unique, so
// the rows are named in camel case without blanks.
std::string featureRowName(const ::testing::TestParamInfo<FeatureRow> &row) { return row.param.name; }
INSTANTIATE_TEST_SUITE_P(Values, WithdrawFeature, ::testing::ValuesIn(kFeatureRows), featureRowName);

// Builds a plan paid with points. Only the price object and the device count vary between the
// checks; the name "7 days" is fixed because the label test below expects it word for word.
app::Plan pointPlan(const QJsonObject &price, qint64 link = 1)
{
    app::Plan plan;
    plan.id = QStringLiteral("31");
    plan.pid = QStringLiteral("301");
    plan.name = QStringLiteral("7 days");
    plan.method = QStringLiteral("point");
    plan.price = price;
    plan.link = link;
    return plan;
}

// The cost is the points divided by ten with the remainder dropped, so 19 points cost 1 and 9
// points cost 0. The label has to show this cost, not the points it came from.
TEST(PointPlans, CostIsATenthRoundedDownAndNamesItsUnit)
{
    struct Row {
        QJsonValue points;
        qint64 cost;
        const char *unitKey;
    };
    // The singular text belongs to a cost of exactly 1, so 15 and 19 use it, while 20 (cost 2) and
    // 9 (cost 0) take the plural. The text "700" shows that a number sent as a string counts like
    // a number.
    const Row rows[] = {{15, 1, "point_count"}, {19, 1, "point_count"}, {20, 2, "point_count_plural"},
                        {QStringLiteral("700"), 70, "point_count_plural"}, {9, 0, "point_count_plural"}};
    for (const Row &row : rows) {
        const app::Plan plan = pointPlan({{"points", row.points}});
        EXPECT_EQ(app::planPointCost(plan), row.cost) << row.points.toVariant().toString().toStdString();
        // The expected unit is built through the same translation call with the cost as its count,
        // so rewording the text does not break the check.
        const QString unit = app::translate(QString::fromLatin1(row.unitKey), std::nullopt, {{"count", QString::number(row.cost)}});
        // The label also carries the plan's name and its devices, so only the part with the unit
        // is looked for.
        EXPECT_TRUE(app::pointPlanLabel(plan).contains(unit)) << app::pointPlanLabel(plan).toStdString();
    }
    // Without a whole points price the label has no points part and the plan costs nothing locally.
    for (const QJsonObject &price : {QJsonObject{}, QJsonObject{{"points", "many"}}, QJsonObject{{"points", 1.5}}}) {
        // A link of 2 makes the label use the plural device text. The three prices have no points,
        // points that are no number, and a fraction; 1.5 is not rounded but treated as no price.
        const app::Plan plan = pointPlan(price, 2);
        EXPECT_EQ(app::planPointCost(plan), 0);
        EXPECT_EQ(app::pointPlanLabel(plan),
                  app::translate("plan_select_option", std::nullopt,
                                 {{"name", "7 days"}, {"device", app::translate("plan_device_plural", std::nullopt, {{"count", "2"}})},
                                  {"count", "2"}, {"points", ""}}));
    }
}

// The checks run agent first, then points, then wallet, and the first that fails gives the code.
// Rows that fail two checks at once pin this order, so swapping checks breaks them even if each
// check still works alone.
TEST(Withdrawals, ChecksRunInTheOrderTheUserMendsThem)
{
    // Returns an optional because a row may also have no agent record at all, which must be
    // refused like an agent that is not active.
    const auto agent = [](const char *status, const char *wallet) {
        app::AgentInfo info;
        info.status = QString::fromLatin1(status);
        info.usdt_wallet_address = QString::fromLatin1(wallet);
        return std::optional(info);
    };
    app::WithdrawalOption option;
    option.id = QStringLiteral("w1");
    // With a price of 100, a balance of 99 is refused and exactly 100 is enough, so the rows test
    // both sides of the limit.
    option.points = 100;
    struct Row {
        const char *name;
        std::optional<app::AgentInfo> agent;
        qint64 balance;
        std::optional<QString> code;
    };
    // The wallet of blanks and a tab counts as empty, so the address is trimmed before it is
    // judged. No code in the last row means the withdrawal may go ahead.
    const Row rows[] = {
        {"no record and too few points: the agent comes first", std::nullopt, 5, QStringLiteral("not active agent")},
        {"under review", agent("in_review", "T1"), 500, QStringLiteral("not active agent")},
        {"active, too few points and no wallet: the points come first", agent("active", ""), 99, QStringLiteral("not enough score")},
        {"active, a wallet of blanks", agent("active", " \t "), 100, QStringLiteral("invalid withdrawal info")},
        {"active with a wallet", agent("active", "T123"), 100, std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(app::withdrawalCheck(row.agent, row.balance, option), row.code) << row.name;
}

// A known code picks its dialog's kind, title, message and button together. Any other text is
// shown as it came, under the general failure title and without a button.
TEST(PointActionErrors, EachKnownCodeHasItsDialogAndWayOn)
{
    struct Row {
        const char *code;
        app::OutcomeKind kind;
        const char *title;
        QString message;
        const char *actionKey;
        app::PointErrorAction action;
    };
    using app::OutcomeKind;
    using app::PointErrorAction;
    // The codes are matched with their case: "not qualified" gets the translated message and the
    // rules button, but "Not Qualified" falls through to the unknown ones. Only too few points is
    // a warning with its own title.
    const Row rows[] = {
        {"not active agent", OutcomeKind::Error, "withdraw_failed", app::translate("not_active_agent_msg"), "become_agent_btn",
         PointErrorAction::ScrollToAgent},
        {"not enough score", OutcomeKind::Warning, "point_insufficient_title", app::translate("withdraw_point_insufficient_msg"), "",
         PointErrorAction::None},
        {"invalid withdrawal info", OutcomeKind::Error, "withdraw_failed", app::translate("invalid_withdrawal_info_msg"),
         "agent_page_btn", PointErrorAction::OpenAgentPage},
        {"not qualified", OutcomeKind::Error, "withdraw_failed", app::translate("not_qualified_msg"), "view_rules_btn",
         PointErrorAction::ShowAgentRules},
        {"Not Qualified", OutcomeKind::Error, "withdraw_failed", "Not Qualified", "", PointErrorAction::None},
        {"daily limit reached", OutcomeKind::Error, "withdraw_failed", "daily limit reached", "", PointErrorAction::None},
    };
    for (const Row &row : rows) {
        const app::PointActionError error = app::pointActionErrorFor(QString::fromLatin1(row.code));
        EXPECT_EQ(error.kind, row.kind) << row.code;
        EXPECT_EQ(error.titleKey, row.title) << row.code;
        EXPECT_EQ(error.message, row.message) << row.code;
        EXPECT_EQ(error.actionKey, row.actionKey) << row.code;
        EXPECT_EQ(error.action, row.action) << row.code;
    }
}

// Text that does not parse gives an empty object instead of an error, so a typing mistake in a row
// shows up as missing fields in the comparison.
QJsonObject entry(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// The text comes from the most specific key that exists: activity with status or reward type
// first, then the activity alone, and at last the bare key. The expected texts are English, so the
// rows hold only while the English texts are in use.
TEST(HistoryCells, ActivityTextsFollowTheirKeyChains)
{
    struct Row {
        const char *name;
        const char *entry;
        QString text;
        QString pill;
    };
    const QString na = app::translate("not_applicable");
    // The amount wins when it is there: "30.5" is parsed and "usd" raised to USD before
    // formatting. Without it the rmb value is formatted with the default currency, and "n/a",
    // which is no number, is passed on unchanged. A card without a status still gets its pill,
    // with the not-applicable text in the status's place.
    const Row rows[] = {
        {"status with its own key", R"({"activity": "history_withdraw", "status": "done"})", "Withdrawal paid out", {}},
        {"status without its own key", R"({"activity": "history_withdraw", "status": "queued"})", "Withdrawal queued", {}},
        {"reward type with its own key", R"({"activity": "history_lucky_spin_reward", "reward_type": "point"})",
         "Lucky spin reward: points", {}},
        {"reward type without its own key", R"({"activity": "history_lucky_spin_reward", "reward_type": "coupon"})",
         "Lucky spin reward", {}},
        {"decimal amount in a lower-case currency", R"({"activity": "referee_buy_desc", "activityItem": "One month", "amount": "30.5", "currency": "usd"})",
         "A friend bought One month " + app::formatPrice(30.5, "USD"), {}},
        {"rmb when there is no amount", R"({"activity": "referee_buy_desc", "activityItem": "One month", "rmb": 12})",
         "A friend bought One month " + app::formatPrice(12), {}},
        {"an amount that does not parse stays as sent", R"({"activity": "referee_buy_desc", "activityItem": "Week", "amount": "n/a"})",
         "A friend bought Week n/a", {}},
        {"a card with a status", R"({"activity": "history_redeem", "activityItem": "7 days", "cardno": "GIFT-1", "status": "enable"})",
         "Redeemed 7 days", "Gift card GIFT-1 · not used yet"},
        {"a card without a status", R"({"activity": "history_redeem", "activityItem": "7 days", "cardno": "GIFT-2"})",
         "Redeemed 7 days", "Gift card GIFT-2 · " + na},
        {"an unknown activity shows its key", R"({"activity": "mystery_bonus"})", "mystery_bonus", {}},
    };
    for (const Row &row : rows) {
        const app::HistoryActivity cell = app::historyActivityOf(entry(row.entry));
        EXPECT_EQ(cell.text, row.text) << row.name;
        EXPECT_EQ(cell.pillText, row.pill) << row.name;
        // Card number and pill go together: a row that expects no pill must also give no card
        // number, and the other way round.
        EXPECT_EQ(cell.cardNumber.isEmpty(), row.pill.isEmpty()) << row.name;
    }
    EXPECT_EQ(app::historyDateText(entry(R"({"date": null})")), na);
    // This entry has no points field, so a missing value reads the same as the null date above.
    // Spent points keep their minus sign.
    EXPECT_EQ(app::historyPointsText(entry(R"({"date": null})")), na);
    EXPECT_EQ(app::historyPointsText(entry(R"({"points": -70})")), "-70");
}

}  // namespace
}  // namespace mirrow::test
