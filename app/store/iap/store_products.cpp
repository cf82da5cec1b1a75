/*
 * Pairs plans with the products a platform store reports and copies each product's title, price
 * and period into its plan. matchStoreProducts decides which plan gets which product, and
 * attachStoreProduct fills the plan. Prices are parsed from their decimal text into whole minor
 * units.
 */
#include "store_products.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "platform/in_app_purchase.h"
#include "store/prices.h"

namespace mirrow::app {

qint64 decimalPriceInMinorUnits(const QString &decimal)
{
    // At most 15 whole digits, so the multiplication by 100 stays within qint64. A sign, a decimal
    // comma or a thousands separator does not match and gives 0.
    static const QRegularExpression plain(QStringLiteral("^\\s*(\\d{1,15})(?:\\.(\\d*))?\\s*$"));
    const QRegularExpressionMatch match = plain.match(decimal);
    if (!match.hasMatch())
        return 0;
    // Whole units and the first two decimals as written: no binary fraction ever rounds 4.99 down to 498.
    const QString cents = (match.captured(2) + QStringLiteral("00")).left(2);
    // "4.9" is padded to 90 and gives 490, "5" gives 500, and "4.999" is cut, not rounded, to 499.
    return match.captured(1).toLongLong() * 100 + cents.toLongLong();
}

QString priceMapText(qint64 rmb, const QString &currencyCode, const QString &rawPrice)
{
    QJsonObject map{{QStringLiteral("rmb"), double(rmb)}};
    map.insert(currencyCode.toLower(), double(decimalPriceInMinorUnits(rawPrice)));
    return QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact));
}

QString storePriceText(const QString &formatted, const QString &currencySymbol)
{
    // A one-character symbol leaves the text as it is. With "US$", the text "US$4.99" becomes
    // "US", a line break and "$4.99".
    if (currencySymbol.size() < 2)
        return formatted;
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]+"));
    const QRegularExpressionMatch match = letters.match(formatted);
    if (!match.hasMatch())
        return formatted;
    return match.captured(0) + QLatin1Char('\n') + formatted.mid(match.capturedLength(0));
}

void attachStoreProduct(Plan &plan, const platform::StoreProduct &product)
{
    StoreProduct attached;
    attached.id = product.id;
    attached.name = product.title.isEmpty() ? plan.nameText() : product.title;
    attached.priceText = storePriceText(product.price, product.currencySymbol);
    attached.priceMapText = priceMapText(planPrice(plan), product.currencyCode, product.rawPrice);
    attached.isSubscription = product.isSubscription;
    if (product.isSubscription) {
        attached.periodCount = product.periodCount;
        attached.periodUnit = product.periodUnit;
    }
    plan.storeProduct = std::move(attached);
}

void matchStoreProducts(QList<Plan> &vip, QList<Plan> &regular, QMap<QString, StoreProductEntry> &products)
{
    if (products.isEmpty())
        return;
    // Each id can be claimed once, VIP plans first. If a VIP plan lists a and a regular plan lists
    // a and b, the regular one gets b.
    QSet<QString> unclaimed(products.keyBegin(), products.keyEnd());
    for (QList<Plan> *list : {&vip, &regular}) {
        for (Plan &plan : *list) {
            for (const QString &id : plan.storeProductIds) {
                if (!unclaimed.contains(id))
                    continue;
                // The id came from the map's own keys, so this lookup cannot add an entry. An
                // entry without product details is still claimed, but its plan gets nothing
                // attached.
                StoreProductEntry &entry = products[id];
                if (entry.productDetail)
                    attachStoreProduct(plan, *entry.productDetail);
                // Set after attaching, so the plan recorded in the entry already carries its store
                // product.
                entry.plan = plan;
                unclaimed.remove(id);
                // A plan takes the first free id in its own order and leaves the rest for later
                // plans.
                break;
            }
        }
    }
}

}  // namespace mirrow::app
