#pragma once

#include <QString>
#include <optional>

namespace mirrow::app {

// A platform-store product as attached to one plan. Linux has no platform store, so nothing attaches one in
// the running program; the record is here so plans and their prices read the same in every build.
struct StoreProduct {
    QString id;
    // The product's localized title; the plan's name when the store gave none.
    QString name;
    // The store's formatted price, possibly with a line break.
    QString priceText;
    // A JSON object text: "rmb" with the plan's price and the store's currency with its price, minor units.
    QString priceMapText;
    bool isSubscription = false;
    std::optional<int> periodCount;
    std::optional<QString> periodUnit;
};

}  // namespace mirrow::app
