/*
 * Reads one entry of the service's plan list into a Plan and writes a Plan back out as a JSON map
 * or a text. planFromJson does the reading through the small helpers, which settle missing or
 * oddly typed fields before they reach the plan. Its order matters: the price map is decoded
 * before the amounts taken from it, and the description is stored before the store product ids are
 * looked up in it.
 */
#include "plan.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "api/reply_body.h"
#include "core/values/server_values.h"
#include "core/values/text_forms.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"

namespace mirrow::app {
namespace {

std::optional<QString> textAt(const QJsonObject &json, const char *key) { return scalarText(json.value(QLatin1String(key))); }

bool flagAt(const QJsonObject &json, const char *key) { return parseFlag(json.value(QLatin1String(key)).toVariant()); }

// The plan's price map: a JSON text of an object, or (as some replies send it) the object itself; a missing
// price is an empty map. None when the value is neither.
std::optional<QJsonObject> priceMap(const QJsonValue &value)
{
    // An empty map is not the same as none: with it planFromJson goes on to fill the remaining
    // fields, with none it stops.
    if (value.isUndefined() || value.isNull())
        return QJsonObject();
    if (value.isObject())
        return value.toObject();
    const std::optional<QString> text = scalarText(value);
    if (!text)
        return std::nullopt;
    // A text that does not parse gives a null document, so broken JSON and a JSON list both fail
    // the object test below.
    const QJsonDocument decoded = QJsonDocument::fromJson(text->toUtf8());
    if (!decoded.isObject())
        return std::nullopt;
    return decoded.object();
}

// The products a platform-store build sells this plan as: the first list in "desc" under the channel and
// bundle id together, the bundle id, or the channel.
QStringList storeProductIdsOf(const std::optional<QString> &desc)
{
    if (!AppIdentity::isStoreBuild())
        return {};
    // A missing description, one that is not JSON and one that is not an object all end as an
    // empty object here, so the lookups below find nothing and the plan gets no ids.
    const QJsonObject products = QJsonDocument::fromJson(desc.value_or(QStringLiteral("{}")).toUtf8()).object();
    const QString channel = AppIdentity::channel();
    const QString bundle = AppIdentity::bundleID();
    // The most specific key wins: with channel "a" and bundle "b" the keys tried are "a::b", "b",
    // then "a".
    for (const QString &key : {channel + QStringLiteral("::") + bundle, bundle, channel}) {
        const QJsonValue entry = products.value(key);
        // An entry that is no list lets the next key have its turn, while an empty list counts as
        // found and ends the search without ids.
        if (!entry.isArray())
            continue;
        QStringList ids;
        for (const QJsonValue &item : entry.toArray())
            ids.append(textForm(item.toVariant()));
        return ids;
    }
    return {};
}

// An absent text becomes a JSON null, so its key stays in the map.
QJsonValue orNull(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue(); }

}  // namespace

QString Plan::nameText() const { return localizedValue(name.toVariant()); }

QString planStyleText(PlanStyle style)
{
    return style == PlanStyle::zpqStyle ? QStringLiteral("PlanStyle.zpqStyle") : QStringLiteral("PlanStyle.veskStyle");
}

Plan planFromJson(const QJsonObject &json)
{
    Plan plan;
    plan.id = textAt(json, "id");
    // The upper-case key is a fallback: it is read when "id" gives no text.
    if (!plan.id)
        plan.id = textAt(json, "ID");
    plan.pid = textAt(json, "pid");
    plan.type = textAt(json, "type").value_or(QString());
    plan.method = textAt(json, "method").value_or(QString());
    plan.weight = realNumber(json.value(QLatin1String("weight")), 100);

    // A price that is no map leaves the rest of the plan at its defaults: its amounts cannot be trusted.
    const std::optional<QJsonObject> price = priceMap(json.value(QLatin1String("price")));
    // The id, pid, type, method and weight are already set here. The product ids stay empty, so
    // parsePlans asks the store for nothing on this plan's behalf.
    if (!price)
        return plan;
    plan.price = price;
    // The yuan amounts, the time without bonus and the four flags sit inside the price map; time,
    // flow and link sit in the entry itself.
    plan.rmb = truncatedNumber(price->value(QLatin1String("rmb")));
    plan.rmb_display = truncatedNumber(price->value(QLatin1String("rmb_display")));
    plan.time = truncatedNumber(json.value(QLatin1String("time")));
    plan.time_display = truncatedNumber(price->value(QLatin1String("time_display")));
    plan.show_discount_rate = flagAt(*price, "show_discount_rate");
    plan.show_unit_price = flagAt(*price, "show_unit_price");
    plan.popular = flagAt(*price, "popular");
    plan.recommended = flagAt(*price, "recommended");
    // Derived, not read, so both times must be set first: 44640 minutes with 43200 displayed
    // leaves a bonus of 1440, one day.
    plan.bonusTime = plan.time - plan.time_display;
    plan.flow = truncatedNumber(json.value(QLatin1String("flow")));
    plan.link = truncatedNumber(json.value(QLatin1String("link")));
    plan.name = storedName(json.value(QLatin1String("name")));
    plan.desc = textAt(json, "desc");
    plan.storeProductIds = storeProductIdsOf(plan.desc);
    return plan;
}

QJsonObject planToJson(const Plan &plan)
{
    // The amounts are written beside the price map, but planFromJson takes them from the map
    // again. A plan without a price map is written with a null price, which reads back as an empty
    // map.
    return QJsonObject{
        {QStringLiteral("id"), orNull(plan.id)},
        {QStringLiteral("pid"), orNull(plan.pid)},
        {QStringLiteral("type"), plan.type},
        {QStringLiteral("name"), plan.name},
        {QStringLiteral("weight"), plan.weight},
        {QStringLiteral("price"), plan.price ? QJsonValue(*plan.price) : QJsonValue()},
        {QStringLiteral("method"), plan.method},
        {QStringLiteral("rmb"), plan.rmb},
        {QStringLiteral("rmb_display"), plan.rmb_display},
        {QStringLiteral("time_display"), plan.time_display},
        {QStringLiteral("show_discount_rate"), plan.show_discount_rate},
        {QStringLiteral("show_unit_price"), plan.show_unit_price},
        {QStringLiteral("popular"), plan.popular},
        {QStringLiteral("recommended"), plan.recommended},
        {QStringLiteral("time"), plan.time},
        {QStringLiteral("bonusTime"), plan.bonusTime},
        {QStringLiteral("flow"), plan.flow},
        {QStringLiteral("link"), plan.link},
        {QStringLiteral("desc"), orNull(plan.desc)},
    };
}

QString planTextForm(const Plan &plan) { return recordTextForm(RecordKind::Plan, planToJson(plan).toVariantMap()); }

}  // namespace mirrow::app
