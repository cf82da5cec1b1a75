#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace mirrow::app {

// One line of a checkout event.
struct CheckoutItem {
    QString currency;  // the plan's price currency, as the analytics client expects it (see analyticsCurrency)
    std::optional<QString> itemCategory;
    QString itemCategory2;
    std::optional<QString> itemId;
    QString itemName;
    QString itemVariant;
    double price = 0;
    int quantity = 1;

    // The map form, in the order "currency", "item_category" (when present), "item_category2", "item_id"
    // (when present), "item_name", "item_variant", "price", "quantity".
    QVariantMap toMap() const;
    // "CheckoutItem(" and the map form's entries in that order, then ")".
    QString toString() const;
};

// The analytics form of a price currency: the service's "rmb" is "CNY"; other codes are upper-cased.
QString analyticsCurrency(const QString &currency);

}  // namespace mirrow::app
