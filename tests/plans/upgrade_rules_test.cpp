// The upgrade's rules: which plan an order is offered, the device bounds, the amount due against the
// minimum, and where the upgrade is offered at all.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "core/config/remote_config.h"
#include "core/identity/app_identity.h"
#include "session/session_fixture.h"
#include "ui/store/upgrade/upgrade_rules.h"

namespace mirrow::test {
namespace {

// Plan periods are in minutes: 30 days are 43200.
constexpr qint64 kDays30 = 30 * 1440;

// Makes a plan with only the members the rules are tested on. `time` is the full period and
// follows the displayed one unless given, so a larger value stands for bonus days. Prices are in
// cents, and `link` is the number of devices the price covers.
app::Plan plan(const char *pid, bool vip, qint64 timeDisplay, qint64 rmb, qint64 link = 1, std::optional<qint64> time = std::nullopt)
{
    app::Plan p;
    p.id = QString::fromLatin1(pid);
    p.pid = QString::fromLatin1(pid);
    p.type = vip ? QStringLiteral("vip") : QStringLiteral("regular");
    p.time_display = timeDisplay;
    p.time = time.value_or(timeDisplay);
    p.price = QJsonObject{{"rmb", double(rmb)}};
    p.link = link;
    return p;
}

// `current` is the pid of the order's plan, which need not be in `plans`. `name` becomes part of
// the test's name.
struct TargetCase {
    const char *name;
    QList<app::Plan> plans;
    const char *current;
    const char *expected;  // nullptr: none
};

// These stand above the table because objects in one source file are initialized in order, and the
// table copies them.
const app::Plan kVip30 = plan("v30", true, kDays30, 3000);
const app::Plan kVip33 = plan("v33", true, kDays30 + 3 * 1440, 3300);
const app::Plan kVip90 = plan("v90", true, 3 * kDays30, 8000);
const app::Plan kReg30 = plan("r30", false, kDays30, 2000, 1, kDays30 + 3 * 1440);  // 30 days and 3 bonus days
const app::Plan kReg30Plain = plan("r30p", false, kDays30, 1800);
const app::Plan kReg365 = plan("r365", false, 365 * 1440, 15000);

// Regular orders are matched by full period: "r30" runs 47520 minutes, so "v33" fits, and without
// it "v30" is too short and "v90" is taken. "r30p" has no bonus days and equals "v30". In the last
// two rows the expected plan is the longest one, not the one written first, so "first" there does
// not mean the order in the row.
const TargetCase kTargetCases[] = {
    {"no_plans", {}, "r30", nullptr},
    {"vip_order_gets_the_next_longer_vip", {kVip30, kVip90, kVip33, kReg30}, "v33", "v90"},
    {"the_longest_vip_stays", {kVip30, kVip90, kReg30}, "v90", "v90"},
    {"regular_order_gets_the_vip_of_its_full_period", {kVip30, kVip33, kVip90, kReg30}, "r30", "v33"},
    {"regular_order_without_an_equal_period_gets_the_shortest_longer_vip", {kVip30, kVip90, kReg30}, "r30", "v90"},
    {"regular_order_longer_than_every_vip_gets_the_longest_vip", {kVip30, kVip90, kReg365}, "r365", "v90"},
    {"an_equal_nominal_period", {kVip30, kVip90, kReg30Plain}, "r30p", "v30"},
    {"no_vip_plan_gives_the_first_regular", {kReg30, kReg365}, "r30", "r365"},
    {"an_order_whose_plan_is_missing_gets_the_first_plan", {kVip30, kVip90, kReg30}, "gone", "v90"},
};

class UpgradeTargetCases : public ::testing::TestWithParam<TargetCase> {};

TEST_P(UpgradeTargetCases, EachOrderIsOfferedItsPlan)
{
    const TargetCase &c = GetParam();
    // The row is const and belongs to the table, so the call works on a list of its own.
    QList<app::Plan> plans = c.plans;
    const std::optional<app::Plan> target = app::pickUpgradeTarget(plans, QString::fromLatin1(c.current));
    // Handled first, since the checks below read the target and need an expected pid.
    if (!c.expected) {
        EXPECT_FALSE(target.has_value());
        return;
    }
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->pid.value_or(""), QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Upgrade, UpgradeTargetCases, ::testing::ValuesIn(kTargetCases), rowName<TargetCase>);

// Amounts are in cents. `total` is the price for all devices before any deduction, `due` is what
// remains to pay, and an empty trade-in or service price means the service gave none.
struct AmountCase {
    const char *name;
    qint64 price;
    qint64 link;
    int devices;
    std::optional<qint64> tradeIn;
    std::optional<qint64> servicePrice;
    qint64 minimum;
    qint64 total;
    qint64 due;
    bool payable;
};
// A plan of 3000 for 2 devices costs 3000 * 3 / 2 = 4500 for 3, and less 500 that is 4000. A
// service price replaces the whole calculation: 1500 is due, not 3000 - 2900 = 100, while the
// total stays 3000. A device count of 0 is treated as 1, giving 6000 for two. Paying is allowed
// from the minimum upwards, so 1000 passes and 999 does not.
const AmountCase kAmountCases[] = {
    {"exactly_the_minimum", 3000, 1, 1, 2000, std::nullopt, 1000, 3000, 1000, true},
    {"a_cent_below_the_minimum", 3000, 1, 1, 2001, std::nullopt, 1000, 3000, 999, false},
    {"devices_share_the_plans_price", 3000, 2, 3, 500, std::nullopt, 1000, 4500, 4000, true},
    {"the_services_price_wins", 3000, 1, 1, 2900, 1500, 1000, 3000, 1500, true},
    {"a_plan_without_a_device_count", 3000, 0, 2, std::nullopt, std::nullopt, 1000, 6000, 6000, true},
    {"no_trade_in", 900, 1, 1, std::nullopt, std::nullopt, 1000, 900, 900, false},
};

class UpgradeAmountCases : public ::testing::TestWithParam<AmountCase> {};

TEST_P(UpgradeAmountCases, TheAmountDueMeetsTheMinimumInWholeCents)
{
    const AmountCase &c = GetParam();
    const app::Plan target = plan("v", true, kDays30, c.price, c.link);
    const app::UpgradeAmounts amounts = app::upgradeAmounts(target, c.devices, c.tradeIn, c.servicePrice, c.minimum);
    EXPECT_EQ(amounts.total, c.total);
    EXPECT_EQ(amounts.due, c.due);
    EXPECT_EQ(amounts.payable, c.payable);
}

INSTANTIATE_TEST_SUITE_P(Upgrade, UpgradeAmountCases, ::testing::ValuesIn(kAmountCases), rowName<AmountCase>);

class UpgradeConfigTest : public ::testing::Test {
protected:
    // The configuration is one object for the whole process, so values left in it would change the
    // tests that run next.
    void TearDown() override
    {
        app::RemoteConfig::instance().reset();
    }
};

TEST_F(UpgradeConfigTest, DeviceBoundsAndTheMinimumComeFromTheConfiguration)
{
    // With 3 devices in the plan the range is 3 to 3 + 20, so 25 comes down to 23 and 1 goes up to
    // 3. Nothing is configured yet, so these are the defaults.
    const app::Plan three = plan("v", true, kDays30, 3000, 3);
    EXPECT_EQ(app::maxExtraUpgradeDevices(), 20);
    EXPECT_EQ(app::clampUpgradeDevices(25, three, app::maxExtraUpgradeDevices()), 23);
    EXPECT_EQ(app::clampUpgradeDevices(1, three, app::maxExtraUpgradeDevices()), 3);
    EXPECT_EQ(app::minUpgradeAmount(), 1000);

    app::RemoteConfig::instance().replace({{"max_extra_devices", "lots"}, {"plan_upgrade_min_amount", "2500"}});
    EXPECT_EQ(app::maxExtraUpgradeDevices(), 20) << "a text that is no number keeps the default";
    EXPECT_EQ(app::minUpgradeAmount(), 2500);
    // Now at most 2 extra devices are allowed, so 50 becomes 3 + 2 = 5. The unreadable minimum
    // falls back to the default of 1000, not to the 2500 configured just before.
    app::RemoteConfig::instance().replace({{"max_extra_devices", "2"}, {"plan_upgrade_min_amount", "ten"}});
    EXPECT_EQ(app::clampUpgradeDevices(50, three, app::maxExtraUpgradeDevices()), 5);
    EXPECT_EQ(app::minUpgradeAmount(), 1000);
}

// Where the upgrade is offered: the my-plans prompt's row and the store's action share this rule.
struct OfferCase {
    const char *name;
    const char *status;  // "plan_upgrade_status"; nullptr: absent
    bool review;
    const char *orderOid;
    bool ownApp;
    bool offered;
};
// The first row meets every condition with the switch absent, which counts as on. Each refused row
// breaks a single condition, so a failure points at the rule concerned.
const OfferCase kOfferCases[] = {
    {"the_current_order_of_this_app", nullptr, false, "O-1", true, true},
    {"switched_on", "true", false, "O-1", true, true},
    {"switched_off", "false", false, "O-1", true, false},
    {"review_mode", nullptr, true, "O-1", true, false},
    {"another_order", nullptr, false, "O-2", true, false},
    {"an_order_of_another_app", nullptr, false, "O-1", false, false},
};

// Takes its cleanup from the configuration fixture, as these cases write to the same shared
// object.
class UpgradeOfferCases : public UpgradeConfigTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(UpgradeOfferCases, TheUpgradeIsOfferedOnlyForThisUsersOrderOfThisApp)
{
    const OfferCase &c = GetParam();
    // The absent case is tested by leaving the configuration alone, not by storing an empty text.
    if (c.status)
        app::RemoteConfig::instance().replace({{"plan_upgrade_status", QString::fromLatin1(c.status)}});
    app::RemoteConfig::instance().derived().reviewMode = c.review;
    // The user's order is fixed, so the row's `orderOid` alone decides whether the two match.
    app::User user;
    user.oid = QStringLiteral("O-1");
    app::Access order;
    order.oid = QString::fromLatin1(c.orderOid);
    order.app = c.ownApp ? app::AppIdentity::app() : QStringLiteral("another-app");
    EXPECT_EQ(app::upgradeOffered(order, user), c.offered);
    EXPECT_FALSE(app::upgradeOffered(order, std::nullopt)) << "no user, no offer";
    // Put back by hand for the next case. The checks above are non-fatal, so this line is reached
    // even when one of them fails.
    app::RemoteConfig::instance().derived().reviewMode = false;
}

INSTANTIATE_TEST_SUITE_P(Upgrade, UpgradeOfferCases, ::testing::ValuesIn(kOfferCases), rowName<OfferCase>);

}  // namespace
}  // namespace mirrow::test
