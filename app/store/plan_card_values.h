#pragma once

#include <QString>
#include <optional>

#include "prices.h"

namespace mirrow::app {

struct Plan;

// The numbers a plan card shows, in minor units.

// The "was" price: the price map's "rmb_display"; none when the plan has no price map or no "rmb" entry.
std::optional<MinorUnits> planDisplayPrice(const Plan &plan);
// The share off the "was" price, whole percent with halves away from zero; 0 without a "was" price. A
// price above it gives a negative share.
int planPercentOff(const Plan &plan);
// The struck-out price text: the store's own price text in store mode, else the "was" price (the price when
// there is none) in the store's price form.
QString planDisplayPriceText(const Plan &plan, bool useStore);
// Whether the card strikes out a former price.
bool planHasDiscount(const Plan &plan, bool useStore);
// Units of the plan's period: a subscription product's period count in store mode, else whole days.
qint64 planUnitCount(const Plan &plan, bool useStore);
// The price of one unit; a plan shorter than a unit shows its whole price.
QString planUnitPriceText(const Plan &plan, qint64 count);

// Whole days of the plan without its bonus, and of the bonus.
struct PlanDays {
    qint64 nominal = 0;
    qint64 bonus = 0;
    // The card shows the bonus: some bonus, and not a subscription sold through the platform store.
    bool showBonus = false;
};
PlanDays planDays(const Plan &plan, bool useStore);

}  // namespace mirrow::app
