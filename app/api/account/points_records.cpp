/*
 * Turns reply objects of the account service into agent and withdrawal records, and prepares
 * points history items for display. Members are read through a text form first, so a missing one
 * falls back to an empty text or to 0 instead of failing. A history item is normalised first,
 * which gives it the "date" text that the sort later parses again; sorting items that were not
 * normalised would treat them as undated unless they already carried such a text.
 */
#include "points_records.h"

#include <QJsonDocument>
#include <algorithm>

#include "core/values/server_values.h"
#include "core/i18n/locale_model.h"

namespace mirrow::app {
namespace {

QString textOf(const QJsonObject &json, const char *key)
{
    return scalarText(json.value(QLatin1String(key))).value_or(QString());
}

// Surrounding spaces are allowed, but the rest must be a whole decimal number that fits 64 bits: "
// 12 " gives 12, while "", "12.5" and an overflowing number give nullopt.
std::optional<qint64> integerText(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The activity each service item type shows; any other type shows itself.
struct ActivityRow {
    const char *type;
    const char *activity;
};
constexpr ActivityRow kActivities[] = {
    {"referral", "history_user_signup"},
    {"redeem", "history_redeem"},
    {"redeem_sc", "history_redeem"},
    {"redeem_usdt", "history_withdraw"},
    {"referee_buy", "referee_buy_desc"},
    {"adjustment", "point_adjustment_desc"},
    {"redeem_lucky_spin", "history_lucky_spin_redeem"},
    {"reward_lucky_spin", "history_lucky_spin_reward"},
};

// A type without a row comes back unchanged, so a type new to the service still yields an
// activity.
QString activityOfType(const QString &type)
{
    for (const ActivityRow &row : kActivities)
        if (type == QLatin1String(row.type))
            return QString::fromLatin1(row.activity);
    return type;
}

const QString kNotApplicable = QStringLiteral("not_applicable");

}  // namespace

AgentInfo agentInfoFromJson(const QJsonObject &json)
{
    AgentInfo info;
    info.id = textOf(json, "id");
    info.uid = textOf(json, "uid");
    info.email = textOf(json, "email");
    info.usdt_wallet_address = textOf(json, "usdt_wallet_address");
    info.status = textOf(json, "status");
    info.activated_at = textOf(json, "activated_at");
    return info;
}

AgentInfo agentInfoWithEmail(const AgentInfo &info, const std::optional<QString> &email)
{
    AgentInfo copy = info;
    if (email)
        copy.email = *email;
    return copy;
}

WithdrawalOption withdrawalOptionFromJson(const QJsonObject &json)
{
    WithdrawalOption option;
    option.id = textOf(json, "id");
    option.points = integerText(scalarText(json.value(QLatin1String("points"))).value_or(QStringLiteral("0"))).value_or(0);
    // A missing "amount" becomes "", which is no integer, so "rmb" is tried: no "amount" and "rmb"
    // of "30" gives 30. An "amount" of "0" does parse and is kept.
    const std::optional<qint64> amount = integerText(textOf(json, "amount"));
    option.amount = amount ? *amount
                           : integerText(scalarText(json.value(QLatin1String("rmb"))).value_or(QStringLiteral("0")))
                                 .value_or(0);
    option.currency = scalarText(json.value(QLatin1String("currency")));
    return option;
}

QJsonObject normalisePointsHistoryItem(QJsonObject item)
{
    const std::optional<QDateTime> date = parseServerTime(scalarText(item.value(QLatin1String("created"))));
    // The null is written even when the time can't be read, replacing a "date" the item came with.
    item.insert(QStringLiteral("date"), date && date->isValid() ? QJsonValue(date->toUTC().toString(Qt::ISODateWithMs))
                                                                : QJsonValue());

    if (item.contains(QLatin1String("desc"))) {
        const QString desc = scalarText(item.value(QLatin1String("desc"))).value_or(QString());
        // A text that starts with a brace but doesn't decode to an object adds nothing; it isn't
        // shown raw as the activity item.
        if (desc.startsWith(QLatin1Char('{'))) {
            const QJsonDocument decoded = QJsonDocument::fromJson(desc.toUtf8());
            if (decoded.isObject()) {
                const QJsonObject members = decoded.object();
                item.insert(QStringLiteral("activityItem"),
                            localizedValue(members.value(QLatin1String("name")).toVariant()));
                // These members overwrite equal names in the item, including "type" and
                // "activity". The merge has to come before the activity lookup below, which then
                // sees the merged values.
                for (auto it = members.begin(); it != members.end(); ++it)
                    item.insert(it.key(), it.value());
            }
        } else {
            item.insert(QStringLiteral("activityItem"), desc);
        }
    }

    if (!item.contains(QLatin1String("activity"))) {
        const std::optional<QString> type = scalarText(item.value(QLatin1String("type")));
        if (type) {
            item.insert(QStringLiteral("activity"), activityOfType(*type));
        } else {
            item.insert(QStringLiteral("activity"), kNotApplicable);
            item.insert(QStringLiteral("type"), kNotApplicable);
        }
    }
    return item;
}

void sortPointsHistory(QList<QJsonObject> &items)
{
    const auto dateOf = [](const QJsonObject &item) {
        const QJsonValue date = item.value(QLatin1String("date"));
        return date.isString() ? QDateTime::fromString(date.toString(), Qt::ISODateWithMs) : QDateTime();
    };
    std::stable_sort(items.begin(), items.end(), [&](const QJsonObject &a, const QJsonObject &b) {
        const QDateTime first = dateOf(a);
        const QDateTime second = dateOf(b);
        // Exactly one item has a date here, and it goes first. Two undated items compare false
        // both ways, so the stable sort leaves them in their given order.
        if (first.isValid() != second.isValid())
            return first.isValid();
        return first.isValid() && first > second;
    });
}

}  // namespace mirrow::app
