/*
 * Turns plans, withdrawal options, agent records and history entries into the costs, states,
 * reason codes and texts that the points views show, without touching a widget. Nothing is kept
 * between calls. withdrawalCheck yields a reason code that pointActionErrorFor turns into a
 * dialog's contents, so the code texts on both sides have to match exactly. Missing or unreadable
 * values end in a fallback, such as a cost of 0 or a not-applicable text, instead of an error.
 */
#include "referral_values.h"

#include <QDateTime>
#include <QJsonValue>
#include <cmath>

#include "api/reply_body.h"
#include "core/config/remote_config.h"
#include "core/values/server_values.h"
#include "core/i18n/locale_model.h"
#include "store/plan.h"
#include "store/prices.h"

namespace mirrow::app {
namespace {

const QString kNotApplicableKey = QStringLiteral("not_applicable");

// Accepts surrounding spaces but no fraction, exponent or overflow: " 250 " gives 250, while "2.5"
// and an empty text give none.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

QString entryText(const QJsonObject &entry, const QString &key)
{
    return scalarText(entry.value(key)).value_or(QString());
}

// Present means neither missing nor null. An empty text counts as present, a difference entryText
// cannot show because it returns an empty text for a missing entry as well.
bool entryHas(const QJsonObject &entry, const QString &key)
{
    const QJsonValue value = entry.value(key);
    return !value.isUndefined() && !value.isNull();
}

}  // namespace

bool withdrawFeatureEnabled(const std::optional<QString> &featureStatus)
{
    if (!featureStatus)
        return true;
    const QJsonValue decoded = decodeJsonObjectText(QJsonValue(*featureStatus));
    if (decoded.isObject()) {
        // An object without the entry leaves the feature on, as a missing value does; only an
        // entry that is there can switch it off.
        const QJsonValue withdraw = decoded.toObject().value(QLatin1String("withdraw"));
        if (withdraw.isUndefined() || withdraw.isNull())
            return true;
        return parseFlag(withdraw.toVariant());
    }
    return parseFlag(*featureStatus);
}

bool withdrawFeatureEnabled() { return withdrawFeatureEnabled(RemoteConfig::instance().value(QStringLiteral("agent_feature_status"))); }

AgentState agentStateOf(const std::optional<AgentInfo> &agent)
{
    if (!agent)
        return AgentState::NotAgent;
    if (agent->status == QLatin1String("active"))
        return AgentState::Active;
    if (agent->status == QLatin1String("in_review"))
        return AgentState::InReview;
    // Any other status, an empty one included, counts as no agent, so pressAgentButton starts an
    // application for such a user.
    return AgentState::NotAgent;
}

std::optional<qint64> planPointPrice(const Plan &plan)
{
    if (!plan.price)
        return std::nullopt;
    const std::optional<QString> text = scalarText(plan.price->value(QLatin1String("points")));
    return text ? wholeNumber(*text) : std::nullopt;
}

qint64 planPointCost(const Plan &plan)
{
    const std::optional<qint64> points = planPointPrice(plan);
    if (!points)
        return 0;
    // Rounded down also below zero, as a floor is.
    const qint64 quotient = *points / 10;
    // Integer division truncates towards zero, so a negative price with a remainder needs one more
    // step down: 259 gives 25, while -15 gives a quotient of -1 and a remainder of -5, hence -2.
    // An exact -20 stays at -2.
    return (*points % 10 != 0 && *points < 0) ? quotient - 1 : quotient;
}

QString pointPlanLabel(const Plan &plan)
{
    const QString count = QString::number(plan.link);
    QString device;
    // A link below 1 leaves the device text empty; 1 takes the singular key and 2 the plural.
    if (plan.link >= 1)
        device = translate(plan.link == 1 ? QStringLiteral("plan_device") : QStringLiteral("plan_device_plural"),
                           std::nullopt, {{QStringLiteral("count"), count}});
    QString points;
    // Tests the price and not the cost, so a plan priced at 0 still shows a count of 0 while one
    // without a price shows no points at all.
    if (planPointPrice(plan)) {
        const qint64 cost = planPointCost(plan);
        points = translate(cost == 1 ? QStringLiteral("point_count") : QStringLiteral("point_count_plural"), std::nullopt,
                           {{QStringLiteral("count"), QString::number(cost)}});
    }
    return translate(QStringLiteral("plan_select_option"), std::nullopt,
                     {{QStringLiteral("name"), plan.nameText()},
                      {QStringLiteral("device"), device},
                      {QStringLiteral("count"), count},
                      {QStringLiteral("points"), points}});
}

QString withdrawalOptionLabel(const WithdrawalOption &option)
{
    const QString count = QString::number(option.points);
    const QString points = translate(option.points == 1 ? QStringLiteral("point_count") : QStringLiteral("point_count_plural"),
                                     std::nullopt, {{QStringLiteral("count"), count}});
    // A missing currency and an empty one both fall back to rmb.
    const QString currency = option.currency.value_or(QString()).isEmpty() ? QStringLiteral("rmb") : *option.currency;
    return translate(QStringLiteral("withdraw_select_option"), std::nullopt,
                     {{QStringLiteral("points"), points},
                      {QStringLiteral("count"), count},
                      {QStringLiteral("amount"), formatPrice(double(option.amount), currency)}});
}

std::optional<QString> withdrawalCheck(const std::optional<AgentInfo> &agent, qint64 balance,
                                       const std::optional<WithdrawalOption> &option)
{
    if (agentStateOf(agent) != AgentState::Active)
        return QStringLiteral("not active agent");
    // A balance equal to the option's points is enough. With no option chosen this test is skipped
    // and the wallet is still checked.
    if (option && balance < option->points)
        return QStringLiteral("not enough score");
    if (!agent || agent->usdt_wallet_address.trimmed().isEmpty())
        return QStringLiteral("invalid withdrawal info");
    return std::nullopt;
}

// The codes come from withdrawalCheck or from the error text of a failed request and are compared
// exactly; one spelled otherwise falls through to the last return, which offers no remedy.
PointActionError pointActionErrorFor(const QString &code)
{
    const QString failed = QStringLiteral("withdraw_failed");
    if (code == QLatin1String("not active agent"))
        return {OutcomeKind::Error, failed, translate(QStringLiteral("not_active_agent_msg")),
                QStringLiteral("become_agent_btn"), PointErrorAction::ScrollToAgent};
    if (code == QLatin1String("not enough score"))
        return {OutcomeKind::Warning, QStringLiteral("point_insufficient_title"),
                translateFirst({QStringLiteral("withdraw_point_insufficient_msg"), QStringLiteral("point_insufficient_msg")}),
                {}, PointErrorAction::None};
    if (code == QLatin1String("invalid withdrawal info"))
        return {OutcomeKind::Error, failed, translate(QStringLiteral("invalid_withdrawal_info_msg")),
                QStringLiteral("agent_page_btn"), PointErrorAction::OpenAgentPage};
    if (code == QLatin1String("not qualified"))
        return {OutcomeKind::Error, failed, translate(QStringLiteral("not_qualified_msg")), QStringLiteral("view_rules_btn"),
                PointErrorAction::ShowAgentRules};
    return {OutcomeKind::Error, failed, code, {}, PointErrorAction::None};
}

// Builds the cell from keys put together out of the entry's own fields, the specific before the
// general: activity a with status b looks up a_b, then b. A missing activity uses the
// not-applicable key in its place.
HistoryActivity historyActivityOf(const QJsonObject &entry)
{
    const QString activity = entryHas(entry, QStringLiteral("activity")) ? entryText(entry, QStringLiteral("activity"))
                                                                         : kNotApplicableKey;
    const QString card = entryText(entry, QStringLiteral("cardno"));
    const bool hasStatus = entryHas(entry, QStringLiteral("status"));
    const QString status = entryText(entry, QStringLiteral("status"));
    const QString statusText = hasStatus ? translateFirst({activity + QLatin1Char('_') + status, status})
                                         : translate(kNotApplicableKey);

    QJsonValue amountValue = entry.value(QLatin1String("amount"));
    // rmb stands in only when amount is missing or null; an amount that is present but unreadable
    // does not fall through to it.
    if (amountValue.isUndefined() || amountValue.isNull())
        amountValue = entry.value(QLatin1String("rmb"));
    std::optional<double> amount;
    if (const std::optional<QString> amountText = scalarText(amountValue)) {
        bool ok = false;
        const double parsed = amountText->trimmed().toDouble(&ok);
        if (ok && std::isfinite(parsed))
            amount = parsed;
    }

    const bool hasReward = entryHas(entry, QStringLiteral("reward_type"));
    const QString reward = entryText(entry, QStringLiteral("reward_type"));
    QStringList keys;
    if (hasReward)
        keys << activity + QLatin1Char('_') + reward;
    keys << activity;

    Placeholders placeholders;
    // The entry's fields go in raw first so that the computed texts below replace those of the
    // same name. An amount that did not parse therefore keeps its raw text.
    for (auto it = entry.begin(); it != entry.end(); ++it)
        placeholders.insert(it.key(), scalarText(it.value()).value_or(QString()));
    placeholders.insert(QStringLiteral("item"), entryText(entry, QStringLiteral("activityItem")));
    if (hasStatus)
        placeholders.insert(QStringLiteral("activityStatus"), statusText);
    if (hasReward)
        placeholders.insert(QStringLiteral("rewardType"),
                            translateFirst({activity + QLatin1Char('_') + reward + QStringLiteral("_type"), reward}));
    if (amount) {
        const QString currency = entryText(entry, QStringLiteral("currency"));
        placeholders.insert(QStringLiteral("amount"), currency.isEmpty() ? formatPrice(*amount) : formatPrice(*amount, currency));
    }

    HistoryActivity cell;
    cell.text = translateFirst(keys, std::nullopt, placeholders);
    cell.cardNumber = card;
    if (!card.isEmpty())
        cell.pillText = translateFirst({QStringLiteral("history_store_credit_code"), QStringLiteral("store_credit_code")},
                                       std::nullopt, {{QStringLiteral("code"), card}, {QStringLiteral("status"), statusText}});
    return cell;
}

QString historyDateText(const QJsonObject &entry)
{
    const QJsonValue date = entry.value(QLatin1String("date"));
    // A date that is no text or no ISO date ends up invalid and takes the fallback below.
    const QDateTime time = date.isString() ? QDateTime::fromString(date.toString(), Qt::ISODateWithMs) : QDateTime();
    if (!time.isValid())
        return translate(kNotApplicableKey);
    // Converted before formatting, so the day can shift: 23:30 UTC on the 5th falls on the 6th at
    // UTC+8.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QString historyPointsText(const QJsonObject &entry)
{
    if (!entryHas(entry, QStringLiteral("points")))
        return translate(kNotApplicableKey);
    const QJsonValue points = entry.value(QLatin1String("points"));
    return scalarText(points).value_or(translate(kNotApplicableKey));
}

QString referAppLink()
{
    const RemoteConfig &config = RemoteConfig::instance();
    // The order is the priority: a later key is read only when the earlier ones have no value.
    for (const char *key : {"refer_app_link", "computer_refer_mobile", "official_web_domain"})
        if (const std::optional<QString> link = config.value(QString::fromLatin1(key)))
            return *link;
    return {};
}

}  // namespace mirrow::app
