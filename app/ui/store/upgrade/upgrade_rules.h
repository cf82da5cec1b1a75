#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "api/access/access.h"
#include "api/session/user.h"
#include "store/plan.h"
#include "store/prices.h"

namespace mirrow::app {

// Devices an upgraded order may have above its plan's own: "max_extra_devices", 20 when absent or no number.
int maxExtraUpgradeDevices();
// The smallest amount an upgrade may cost, in minor units: "plan_upgrade_min_amount" (already in minor
// units), 1000 when absent or no number.
MinorUnits minUpgradeAmount();

// The plan an order of `currentPid` is offered. Sorts `plans` in place: VIP first, then by nominal period
// and by price, longest and dearest first. A VIP order gets the next longer VIP plan (itself when it is the
// longest); a regular order the VIP plan of its full period, else the shortest longer one, else the longest
// (the first plan when none is VIP). None without plans.
std::optional<Plan> pickUpgradeTarget(QList<Plan> &plans, const QString &currentPid);

// `wanted` devices within the target's own and its own plus `maxExtra`.
int clampUpgradeDevices(int wanted, const Plan &target, int maxExtra);

// What an upgrade costs, in minor units. The total is the target's price for `devices` (its price covers
// `deviceCount()` devices, never zero); the amount due is the service's price when it gave one, else the
// total less the trade-in. Payable when the amount due reaches the minimum, compared in whole minor units.
struct UpgradeAmounts {
    MinorUnits total = 0;
    MinorUnits due = 0;
    bool payable = false;
};
UpgradeAmounts upgradeAmounts(const std::optional<Plan> &target, int devices, std::optional<MinorUnits> tradeIn,
                              std::optional<MinorUnits> servicePrice, MinorUnits minimum);

// Whether the upgrade is offered for `order`: review mode off, "plan_upgrade_status" on (absent counts as
// on), the order is the user's current one and was made for this app.
bool upgradeOffered(const Access &order, const std::optional<User> &user);

// The first existing text of the upgrade button's keys.
QString upgradeButtonText();

}  // namespace mirrow::app
