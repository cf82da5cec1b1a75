/*
 * Works out the figures and texts of a plan card from a Plan, without keeping any state. Amounts
 * come from the price map through planPriceIn and planPrice; with useStore set, an attached store
 * product's price text and subscription period take precedence where they exist.
 */
#include "plan_card_values.h"

#include <cstdlib>

#include "plan.h"

namespace mirrow::app {
namespace {

constexpr qint64 kMinutesPerDay = 1440;

QJsonValue priceMapOf(const Plan &plan) { return plan.price ? QJsonValue(*plan.price) : QJsonValue(); }

bool sellsSubscription(const Plan &plan, bool useStore)
{
    return useStore && plan.storeProduct && plan.storeProduct->isSubscription;
}

}  // namespace

std::optional<MinorUnits> planDisplayPrice(const Plan &plan)
{
    // A map with "rmb_display" but no readable "rmb" gives none; one with "rmb" alone gives 0.
    if (!plan.price || !planPriceIn(priceMapOf(plan), QStringLiteral("rmb")))
        return std::nullopt;
    return planPriceIn(priceMapOf(plan), QStringLiteral("rmb_display")).value_or(0);
}

int planPercentOff(const Plan &plan)
{
    const std::optional<MinorUnits> display = planDisplayPrice(plan);
    if (!display || *display == 0)
        return 0;
    // A former price of 1000 and a price of 750 give 25; a price of 1200 gives -20.
    return int(roundedQuotient((*display - planPrice(plan)) * 100, *display));
}

QString planDisplayPriceText(const Plan &plan, bool useStore)
{
    if (useStore && plan.storeProduct && !plan.storeProduct->priceText.isEmpty())
        return plan.storeProduct->priceText;
    // A "was" price of 0 (a price map without one) reads as none: the card's price stands in for it.
    const MinorUnits display = planDisplayPrice(plan).value_or(0);
    return formatPlanPrice(plan, false, display != 0 ? display : planPrice(plan));
}

bool planHasDiscount(const Plan &plan, bool useStore)
{
    // Compares the shown texts: a store price text stands on both sides, so it strikes nothing
    // out.
    if (useStore)
        return formatPlanPrice(plan, true) != planDisplayPriceText(plan, true);
    const std::optional<MinorUnits> display = planDisplayPrice(plan);
    // A "was" price of 0 is no former price: nothing is struck out for it.
    return display && *display != 0 && *display != planPrice(plan);
}

qint64 planUnitCount(const Plan &plan, bool useStore)
{
    if (sellsSubscription(plan, useStore) && plan.storeProduct->periodCount)
        return *plan.storeProduct->periodCount;
    // Part days are dropped: 2000 minutes is 1, and under 1440 is 0, for which planUnitPriceText
    // shows the whole price.
    return plan.time / kMinutesPerDay;
}

QString planUnitPriceText(const Plan &plan, qint64 count)
{
    const MinorUnits price = planPrice(plan);
    return formatPlanPrice(plan, false, count > 0 ? roundedQuotient(price, count) : price);
}

PlanDays planDays(const Plan &plan, bool useStore)
{
    PlanDays days;
    days.nominal = plan.time_display / kMinutesPerDay;
    days.bonus = plan.bonusTime / kMinutesPerDay;
    days.showBonus = plan.bonusTime > 0 && !(useStore && plan.storeProduct && plan.storeProduct->isSubscription);
    return days;
}

}  // namespace mirrow::app
