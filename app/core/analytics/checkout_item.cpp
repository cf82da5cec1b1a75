/*
 * Builds the map and text forms of a checkout line. Both take their currency from
 * analyticsCurrency, which the checkout event uses for its total as well, so the codes agree.
 */
#include "checkout_item.h"

#include "core/values/text_forms.h"

namespace mirrow::app {

QVariantMap CheckoutItem::toMap() const
{
    // QVariantMap keeps its keys sorted, which is also the order of the map form.
    QVariantMap map;
    map.insert(QStringLiteral("currency"), analyticsCurrency(currency));
    // An absent category or id leaves its key out instead of adding an empty value.
    if (itemCategory)
        map.insert(QStringLiteral("item_category"), *itemCategory);
    map.insert(QStringLiteral("item_category2"), itemCategory2);
    if (itemId)
        map.insert(QStringLiteral("item_id"), *itemId);
    map.insert(QStringLiteral("item_name"), itemName);
    map.insert(QStringLiteral("item_variant"), itemVariant);
    map.insert(QStringLiteral("price"), price);
    map.insert(QStringLiteral("quantity"), quantity);
    return map;
}

QString CheckoutItem::toString() const { return QStringLiteral("CheckoutItem(") + textForm(toMap()) + QLatin1Char(')'); }

// Trimming comes first, so " rmb " gives "CNY" and "usd " gives "USD". A converted code passes
// through unchanged.
QString analyticsCurrency(const QString &currency)
{
    const QString code = currency.trimmed();
    if (code.compare(QLatin1String("rmb"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("CNY");
    return code.toUpper();
}

}  // namespace mirrow::app
