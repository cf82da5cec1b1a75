// The numbers plan cards show: former price, share off, days with their bonus, unit price.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "store/plan.h"
#include "store/plan_card_values.h"
#include "support/case_names.h"

namespace mirrow::test {
namespace {

// Price and time go into planFromJson, and the fields after them are what the plan functions must
// return for that plan.
struct CardRow {
    const char *name;
    const char *price;
    // Minutes, at 1,440 to the day: 43200 is 30 days and 47520 is 33.
    qint64 time;
    // Prices are in hundredths. A plan with no rmb entry gives nullopt, while an rmb entry without
    // rmb_display gives 0.
    std::optional<qint64> display;
    // Rounded to a whole percent of the display price: 500 against 800 is 37.5 off and gives 38. A
    // price above the display price gives a negative share.
    int percentOff;
    // True for the dearer plan at -10 too, so it does not mean that the plan is cheaper.
    bool hasDiscount;
    QString displayText;
    qint64 units;
    QString unitPrice;
    // Whole days of time_display. Without that entry it is 0, and the whole length counts as
    // bonus.
    qint64 nominalDays;
    qint64 bonusDays;
    // Not the same as a bonus above 0: 720 minutes with no time_display shows the bonus though
    // both day counts are 0.
    bool showBonus;
};

const CardRow kCards[] = {
    {"discounted", R"({"rmb": 3000, "rmb_display": 4000, "time_display": 43200})", 43200, 4000, 25, true, "¥40", 30, "¥1",
     30, 0, false},
    {"withBonus", R"({"rmb": 2999, "rmb_display": 2999, "time_display": 43200})", 47520, 2999, 0, false, "¥29.99", 33,
     "¥0.91", 30, 3, true},
    // 1,439 more minutes are no more day.
    {"partDayDropped", R"({"rmb": 3000})", 43200 + 1439, 0, 0, false, "¥30", 30, "¥1", 0, 30, true},
    {"noDisplayPrice", R"({"rmb": 1000})", 10080, 0, 0, false, "¥10", 7, "¥1.43", 0, 7, true},
    {"priceAboveDisplay", R"({"rmb": 1100, "rmb_display": 1000})", 0, 1000, -10, true, "¥10", 0, "¥11", 0, 0, false},
    // A plan shorter than a day shows its whole price as the unit price rather than failing.
    {"lessThanADay", R"({"rmb": 500, "rmb_display": 800})", 720, 800, 38, true, "¥8", 0, "¥5", 0, 0, true},
    {"noRmbEntry", R"({"usd": 500})", 1440, std::nullopt, 0, false, "¥0", 1, "¥0", 0, 1, true},
};

class PlanCardValues : public ::testing::TestWithParam<CardRow> {};

TEST_P(PlanCardValues, FollowThePlansPricesAndTimes)
{
    const CardRow &row = GetParam();
    const app::Plan plan = app::planFromJson(QJsonObject{{"price", row.price}, {"time", row.time}});
    EXPECT_EQ(app::planDisplayPrice(plan), row.display);
    EXPECT_EQ(app::planPercentOff(plan), row.percentOff);
    EXPECT_EQ(app::planHasDiscount(plan, false), row.hasDiscount);
    EXPECT_EQ(app::planDisplayPriceText(plan, false), row.displayText);
    // The count is passed on as the divisor: 2999 over 33 days gives ¥0.91.
    const qint64 units = app::planUnitCount(plan, false);
    EXPECT_EQ(units, row.units);
    EXPECT_EQ(app::planUnitPriceText(plan, units), row.unitPrice);
    const app::PlanDays days = app::planDays(plan, false);
    EXPECT_EQ(days.nominal, row.nominalDays);
    EXPECT_EQ(days.bonus, row.bonusDays);
    EXPECT_EQ(days.showBonus, row.showBonus);
}

INSTANTIATE_TEST_SUITE_P(Plans, PlanCardValues, ::testing::ValuesIn(kCards), testsupport::ByName{});

TEST(PlanCardValuesInStoreMode, TheStoresProductDecidesPriceUnitsAndBonus)
{
    app::Plan plan = app::planFromJson(QJsonObject{
        {"price", R"({"rmb": 3000, "rmb_display": 4000, "time_display": 43200})"}, {"time", 47520}});
    plan.storeProduct = app::StoreProduct{.id = "m1", .priceText = "US$4.99", .isSubscription = true, .periodCount = 1,
                                          .periodUnit = "month"};
    EXPECT_EQ(app::planDisplayPriceText(plan, true), "US$4.99");
    EXPECT_FALSE(app::planHasDiscount(plan, true)) << "a product with its own price text strikes nothing out";
    // The product's single month is the unit here, not the 33 days that 47520 minutes would give.
    EXPECT_EQ(app::planUnitCount(plan, true), 1);
    EXPECT_FALSE(app::planDays(plan, true).showBonus);
    // The same plan outside store mode still has its 3 bonus days, 33 against 30.
    EXPECT_TRUE(app::planDays(plan, false).showBonus);
}

}  // namespace
}  // namespace mirrow::test
