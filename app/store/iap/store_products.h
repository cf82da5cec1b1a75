#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include "store/plan.h"
#include "store/store_model.h"

namespace mirrow::platform {
struct StoreProduct;
}

namespace mirrow::app {

// The store price as minor units, read from the store's decimal text digit by digit ("4.99" is 499, "5" is
// 500, "0.999" is 99: truncated toward zero); 0 for a text that is not a plain decimal.
qint64 decimalPriceInMinorUnits(const QString &decimal);

// The price map text of a product attached to a plan: {"rmb": the plan's yuan price, "<currency code in
// lower case>": the store price in minor units}.
QString priceMapText(qint64 rmb, const QString &currencyCode, const QString &rawPrice);

// The store's formatted price, with a line break after its leading Latin letters when the currency symbol
// is two characters or more ("HK$4.99" reads "HK" over "$4.99").
QString storePriceText(const QString &formatted, const QString &currencySymbol);

// Fills the plan's platform-store product from the store's product.
void attachStoreProduct(Plan &plan, const platform::StoreProduct &product);

// Gives each plan the first of its product ids the store found and no earlier plan took: the VIP list
// first, then the regular one, each in its order. A product goes to one plan at most and a plan gets one
// product at most; the map's entries record their plan.
void matchStoreProducts(QList<Plan> &vip, QList<Plan> &regular, QMap<QString, StoreProductEntry> &products);

}  // namespace mirrow::app
