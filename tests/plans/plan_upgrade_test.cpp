// The plan upgrade as the running program does it: from the plans page's prompt and the store's app bar to
// the upgrade page, its trade-in query, its device steps and its order, against the fake service.
#include "root_plans_fixture.h"

#include <QComboBox>

#include "catalogue_endpoints.h"
#include "core/identity/app_identity.h"
#include "startup/account_card_wiring.h"
#include "ui/shell/tree_navigation.h"
#include "ui/store/payment/payment_pending_page.h"
#include "ui/store/shop/store_page.h"
#include "ui/store/upgrade/plan_upgrade_page.h"

namespace mirrow::test {
namespace {

// Keys both the answers the fake catalogue gives and the calls the service has recorded, so a test
// sets a reply and inspects the request under the same path.
const std::string kDiscountPath = "/api/v3/pay/discount";
const std::string kPayPath = "/api/v3/pay";

// Builds one plan as the sale list carries it, with prices in cents. `minutes` is the full period
// and `timeDisplay` the advertised one, nested under the price. They differ when a plan has bonus
// days: "r30" gets 47520 and 43200, that is 33 days sold as 30.
fake::Json salePlan(const char *pid, const char *type, const char *name, long long rmb, long long minutes,
                    long long timeDisplay, long long link)
{
    return fake::Json::object({{"id", fake::Json::string(pid)},
                               {"pid", fake::Json::string(pid)},
                               {"type", fake::Json::string(type)},
                               {"name", fake::Json::string(name)},
                               {"price", fake::Json::object({{"rmb", fake::Json::number(double(rmb))},
                                                            {"time_display", fake::Json::number(double(timeDisplay))}})},
                               {"time", fake::Json::number(double(minutes))},
                               {"flow", fake::Json::number(-1)},
                               {"link", fake::Json::number(double(link))}});
}

class PlanUpgradeTest : public AccountPagesTest {
protected:
    // Everything set here is in place before `startAs` runs in the test body, so the program's
    // first requests already see it. A test that needs another account or reply changes it before
    // starting.
    void SetUp() override
    {
        AccountPagesTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so it has to be checked
        // again here before the half-built fixture is used.
        ASSERT_FALSE(HasFatalFailure());
        fake::addCatalogueEndpoints(service, catalogue);
        // The store's own offer under the plan in use, as the composition root gives it to the plans list.
        pages.upgrades = &app::storePlanUpgrades();
        // On sale: a regular month with 3 bonus days and three VIP plans, one of the same 33 days.
        const long long month = 30 * 1440;
        // 4320 minutes on top of the month's 43200 make 47520, the same full period as "v33". That
        // equality decides which VIP plan is offered.
        const long long bonus = 3 * 1440;
        answer("/api/v3/plan/get",
               fake::Json::object({{"status", fake::Json::string("ok")},
                                   {"method", fake::Json::string("")},
                                   {"prices", fake::Json::array({salePlan("r30", "regular", "Monthly", 2000, month + bonus, month, 1),
                                                                 salePlan("v30", "vip", "VIP Monthly", 3000, month, month, 2),
                                                                 salePlan("v33", "vip", "VIP 33 days", 3300, month + bonus, month + bonus, 3),
                                                                 salePlan("v90", "vip", "VIP Quarterly", 8000, 3 * month, 3 * month, 3)})}}));
        // The default trade-in is 12.00. With no "price" beside it the reply does not count as
        // dynamic, so later device steps are worked out without another query.
        discountReply(fake::Json::object({{"discount", fake::Json::object({{"rmb", fake::Json::number(1200)}})}}));
        const QDateTime now = QDateTime::currentDateTime();
        fake::Json current = planAccess("O-1", "enable", "Monthly", now.addDays(-3), now.addDays(30), month + bonus, 1);
        // The pid ties the order to the "r30" plan on sale, from which the upgrade target is
        // picked. The app id makes it an order of this app; without it no upgrade would be
        // offered.
        current.set("pid", fake::Json::string("r30"));
        current.set("app", fake::Json::string(app::AppIdentity::app().toStdString()));
        editAccount([&](fake::AccountScenario &s) { s.accesses = {current}; });
        // The session's user must hold the same oid as the access above, since an upgrade is
        // offered only for the order in use.
        setScenario([](fake::SessionScenario &s) { s.oid = "O-1"; });
    }
    // Replaces only the reply of the entry, creating the entry when it is absent. A refusal left
    // there by `refuseDiscount` therefore stays in force until the entry is erased. The lock is
    // needed because the endpoints share this state.
    void answer(const std::string &path, fake::Json reply)
    {
        std::lock_guard lock(catalogue->mutex);
        catalogue->answers[path].reply = std::move(reply);
    }
    // The trade-in query's answer: an accepted reply with these members.
    void discountReply(fake::Json members)
    {
        members.set("status", fake::Json::string("ok"));
        answer(kDiscountPath, std::move(members));
    }
    // Overwrites the whole entry, so an accepted reply set earlier is gone as well.
    void refuseDiscount(const std::string &reason)
    {
        std::lock_guard lock(catalogue->mutex);
        catalogue->answers[kDiscountPath] = fake::CatalogueAnswer{reason, std::nullopt, fake::Json::object()};
    }

    // Opens the upgrade page by route and waits until it has loaded.
    app::PlanUpgradePage *openUpgrade(std::optional<QVariantMap> parameters = std::nullopt)
    {
        // Without parameters the page picks the plan and the device count itself; with them "pid"
        // and "devices" come from the route.
        app::OpenRouteOptions options;
        options.params = std::move(parameters);
        app::openRoute(QStringLiteral("planUpgrade"), app::rootNavigatorKey().currentContext(), options);
        return waitLoaded();
    }
    // A page on screen is not enough: its order must have arrived and its query must have ended.
    // On a timeout the last page seen is still returned, or null when none is visible, so a
    // non-null result alone does not prove that loading finished.
    app::PlanUpgradePage *waitLoaded()
    {
        app::PlanUpgradePage *page = nullptr;
        spinUntil([&] {
            page = visible<app::PlanUpgradePage>();
            return page && page->state()->currentOrder() && !page->state()->loading();
        }, std::chrono::seconds(10));
        settle();
        return page;
    }
    QString textOf(QWidget *page, const char *name) const
    {
        for (QLabel *label : page->findChildren<QLabel *>(QLatin1String(name)))
            if (!label->isHidden())
                return label->text();
        return QStringLiteral("<none>");
    }
    // Requires real visibility, parents included, because the result is often clicked. Null means
    // no such widget is on screen, which some tests expect.
    template <typename T = QWidget>
    T *shown(QWidget *page, const char *name) const
    {
        for (T *widget : page->findChildren<T *>(QLatin1String(name)))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // For example "plan-upgrade-below-minimum-alias", so the two skins do not overwrite each
    // other's pictures.
    QString shotName(const char *what, const char *skin) const { return QStringLiteral("plan-upgrade-%1").arg(QLatin1String(what)) + QLatin1Char('-') + skin; }

    // Shared with the endpoints registered in SetUp, which is how a test can change an answer
    // while the program is running.
    std::shared_ptr<fake::CatalogueEndpointState> catalogue = std::make_shared<fake::CatalogueEndpointState>();
};

// Runs a case once per skin. The fixture already derives from the test base, so only the parameter
// interface is added.
class PlanUpgradeSkins : public PlanUpgradeTest, public ::testing::WithParamInterface<PlansSkin> {};

TEST_P(PlanUpgradeSkins, TheUpgradeOpensFromThePlansPageAndTheStore)
{
    startAs(GetParam().appId);
    auto *plans = open<app::MyPlansPage>("myPlans");
    ASSERT_NE(plans, nullptr);
    QWidget *prompt = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (prompt = shown(plans, "planUpgradePrompt")) != nullptr; }, std::chrono::seconds(10)))
        << "the prompt stands under the plan in use";
    saveScreenshot(root.get(), QStringLiteral("my-plans-upgrade-prompt-") + GetParam().name);

    // The list may redraw its rows as the accesses arrive: tap the button once it stands on screen.
    QWidget *openButton = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (openButton = shown(plans, "planUpgradeOpen")) != nullptr; }, std::chrono::seconds(10)));
    QTest::mouseClick(openButton, Qt::LeftButton);
    app::PlanUpgradePage *page = waitLoaded();
    ASSERT_NE(page, nullptr);
    app::PlanUpgradeState *state = page->state();
    ASSERT_TRUE(state->targetPlan().has_value());
    // The order's full period is 47520 minutes: "v30" with 43200 is too short, "v33" matches
    // exactly and "v90" is longer than needed.
    EXPECT_EQ(state->targetPlan()->pid, "v33") << "a 33-day regular order is offered the VIP plan of its full period";
    // The order covers 1 device, but the target plan comes with 3, and the count never starts
    // below what the plan includes.
    EXPECT_EQ(state->devices(), 3);
    EXPECT_EQ(state->tradeIn(), 1200);
    EXPECT_TRUE(page->upgradeButton()->isEnabled()) << "33.00 less the trade-in of 12.00 is above the minimum";
    // 3300 for the plan's own 3 devices less 1200 is 2100 cents, shown without decimals.
    EXPECT_EQ(textOf(page, "planUpgradeDue"), app::translate("plan_upgrade_difference", std::nullopt, {{"amount", "¥21"}}));
    saveScreenshot(root.get(), shotName("upgradeable", GetParam().name));

    // The store's app bar leads to the same page.
    auto *store = open<app::StorePage>("store");
    ASSERT_NE(store, nullptr);
    QWidget *action = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (action = shown(store, "storeUpgradeButton")) != nullptr; }, std::chrono::seconds(10)));
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_NE(waitLoaded(), nullptr);
}

// Covers the parameterized tests further down too, since the cases are expanded only after all
// tests are registered.
INSTANTIATE_TEST_SUITE_P(Skins, PlanUpgradeSkins, ::testing::ValuesIn(kPlansSkins), plansSkinName);

TEST_F(PlanUpgradeTest, RouteDevicesAreClampedAndADynamicDiscountIsAskedAgainPerStep)
{
    // The added "price" is what makes this reply dynamic: the service's figure holds only for the
    // device count asked about, so each step has to ask again.
    discountReply(fake::Json::object({{"discount", fake::Json::object({{"rmb", fake::Json::number(1200)}})},
                                      {"price", fake::Json::object({{"rmb", fake::Json::number(7000)}})}}));
    startAs("mirrow");
    // The device count is given as text here and as a number in the order test; the page takes
    // both.
    app::PlanUpgradePage *page = openUpgrade(QVariantMap{{"pid", "v90"}, {"devices", "25"}});
    ASSERT_NE(page, nullptr);
    app::PlanUpgradeState *state = page->state();
    EXPECT_EQ(state->targetPlan()->pid, "v90");
    EXPECT_EQ(state->devices(), 23) << "3 devices of the plan and at most 20 more";
    EXPECT_TRUE(state->dynamicDiscount()) << "a reply with a price and no \"dynamic\" counts as dynamic";
    // In this query "link" is the total number of devices, while in the order itself it is only
    // the number added to the plan.
    EXPECT_EQ(service.lastCallTo(kDiscountPath).fields.textOf("link"), "23");
    EXPECT_EQ(service.lastCallTo(kDiscountPath).fields.textOf("upgrading_from_oid"), "O-1");
    ASSERT_NE(shown<QPushButton>(page, "planUpgradePlus"), nullptr);
    EXPECT_FALSE(shown<QPushButton>(page, "planUpgradePlus")->isEnabled()) << "no more than 20 extra devices";

    // The step buttons are built again when an answer lands: each click takes the one showing then.
    const auto minusButton = [&] {
        QPushButton *button = nullptr;
        spinUntil([&] { return (button = shown<QPushButton>(page, "planUpgradeMinus")) != nullptr; });
        return button;
    };
    // Counted before the first click, so the later checks are relative and do not depend on how
    // many queries opening the page took.
    const size_t asked = service.callCount(kDiscountPath);
    ASSERT_NE(minusButton(), nullptr);
    QTest::mouseClick(minusButton(), Qt::LeftButton);
    // The call is counted before its answer has been handled, so `loading` must have ended too
    // before the state is read.
    ASSERT_TRUE(spinUntil([&] { return service.callCount(kDiscountPath) == asked + 1 && !state->loading(); }));
    EXPECT_EQ(state->devices(), 22);
    EXPECT_EQ(service.lastCallTo(kDiscountPath).fields.textOf("link"), "22");

    // A reply with only a trade-in is not dynamic: the next step is worked out here.
    discountReply(fake::Json::object({{"discount", fake::Json::object({{"rmb", fake::Json::number(1200)}})}}));
    // This step from 22 to 21 still asks, because the state is dynamic until the new reply lands.
    // Only that reply switches it off.
    ASSERT_NE(minusButton(), nullptr);
    QTest::mouseClick(minusButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return service.callCount(kDiscountPath) == asked + 2 && !state->loading(); }));
    EXPECT_FALSE(state->dynamicDiscount());
    ASSERT_NE(minusButton(), nullptr);
    // From 21 to 20 with no query: the call count stays at two more than at the start, and the
    // last trade-in is kept.
    QTest::mouseClick(minusButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(state->devices(), 20);
    EXPECT_EQ(service.callCount(kDiscountPath), asked + 2);
    // The price covers 3 devices, so 20 cost 160000 / 3 = 53333 whole cents, and less 1200 that
    // leaves 52133. Multiplying before dividing matters, as the fraction is cut off only once.
    EXPECT_EQ(state->amounts().due, 8000 * 20 / 3 - 1200 + 0) << "the total of 20 devices less the trade-in";
}

TEST_P(PlanUpgradeSkins, BelowTheMinimumThePayButtonWaitsAndSaysWhy)
{
    // 33.00 less 23.01 leaves 9.99.
    discountReply(fake::Json::object({{"discount", fake::Json::object({{"rmb", fake::Json::number(2301)}})}}));
    startAs(GetParam().appId);
    app::PlanUpgradePage *page = openUpgrade();
    ASSERT_NE(page, nullptr);
    // One cent short of the minimum of 1000, so this pins the boundary itself.
    EXPECT_EQ(page->state()->amounts().due, 999);
    EXPECT_FALSE(page->upgradeButton()->isEnabled());
    EXPECT_EQ(textOf(page, "planUpgradeMinimum"), app::translate("plan_upgrade_min_amount_msg", QString(), {{"amount", "10.0"}}));
    saveScreenshot(root.get(), shotName("below-minimum", GetParam().name));
}

TEST_P(PlanUpgradeSkins, ARefusalIsNotUpgradeableAndNoAnswerOffersToAskAgain)
{
    refuseDiscount("not upgradeable");
    startAs(GetParam().appId);
    app::PlanUpgradePage *page = openUpgrade();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->state()->upgradeable());
    EXPECT_EQ(textOf(page, "planNotUpgradeable"), app::translate("plan_not_upgradeable"));
    EXPECT_NE(shown(page, "planUpgradeToStore"), nullptr);
    saveScreenshot(root.get(), shotName("not-upgradeable", GetParam().name));
    // The first page goes before the second opens. It may linger in the widget tree while closing,
    // which is why the search below leaves it out.
    app::closeDialogLayer(page);

    // The service does not answer: an error with a retry, not "not upgradeable".
    {
        // The entry still holds the refusal, and `discountReply` alone would not remove it.
        std::lock_guard lock(catalogue->mutex);
        catalogue->answers.erase(kDiscountPath);
    }
    // Put in place now but masked by the 500 status, so that the retry finds a good answer once
    // the failure is lifted.
    discountReply(fake::Json::object({{"discount", fake::Json::object({{"rmb", fake::Json::number(1200)}})}}));
    fake::HttpScenario down;
    down.errorStatus = 500;
    down.errorBody = "{}";
    service.setScenario(kDiscountPath, down);
    app::openRoute(QStringLiteral("planUpgrade"), app::rootNavigatorKey().currentContext());
    app::PlanUpgradePage *again = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        for (app::PlanUpgradePage *candidate : root->findChildren<app::PlanUpgradePage *>())
            if (candidate != page && candidate->isVisible() && candidate->state()->discountFailed())
                again = candidate;
        return again != nullptr;
    }, std::chrono::seconds(20)));
    // Only a refusal makes the order not upgradeable; a failed query leaves the question open.
    EXPECT_TRUE(again->state()->upgradeable());
    saveScreenshot(root.get(), shotName("discount-failed", GetParam().name));
    // An empty scenario ends the failure before the tap, so the retry reaches the reply prepared
    // above.
    service.setScenario(kDiscountPath, {});
    // The page shows its retry button once it has drawn the failure: tap it when it stands on screen.
    QWidget *retry = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (retry = shown(again, "planUpgradeRetry")) != nullptr; }, std::chrono::seconds(10)));
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return !again->state()->discountFailed() && !again->state()->loading(); }, std::chrono::seconds(10)));
    EXPECT_EQ(again->state()->tradeIn(), 1200);
}

TEST_F(PlanUpgradeTest, AnOpenUpgradePaymentLeadsStraightToThePendingPage)
{
    // The key is the order being upgraded, while "U-9" is the upgrade's own order, still being
    // paid.
    editAccount([](fake::AccountScenario &s) {
        s.upgrades["O-1"] = fake::Json::object({{"oid", fake::Json::string("U-9")}, {"state", fake::Json::string("paying")}});
    });
    startAs("mirrow");
    // Opened directly, not through `openUpgrade`, which would wait for a loaded upgrade page that
    // gives way to the pending one.
    app::openRoute(QStringLiteral("planUpgrade"), app::rootNavigatorKey().currentContext());
    EXPECT_TRUE(spinUntil([&] { return visible<app::PaymentPendingPage>() != nullptr; }, std::chrono::seconds(10)));
    EXPECT_EQ(visible<app::PlanUpgradePage>(), nullptr) << "the pending page took the upgrade page's place";
}

TEST_F(PlanUpgradeTest, TheUpgradeOrderNamesTheOrderItUpgradesAndReachesThePendingPage)
{
    startAs("mirrow");
    app::PlanUpgradePage *page = openUpgrade(QVariantMap{{"pid", "v33"}, {"devices", 5}});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->state()->devices(), 5);
    // Starts the payment on the page itself, without going through the button, and waits for the
    // task to end before the request is read.
    runTask(page->payUpgrade(QStringLiteral("alipay")));
    const fake::FakeCall pay = service.lastCallTo(kPayPath);
    EXPECT_EQ(pay.fields.textOf("upgrading_from_oid"), "O-1");
    EXPECT_EQ(pay.fields.textOf("pid"), "v33");
    // Only the devices beyond the plan are sent: 5 - 3 = 2.
    EXPECT_EQ(pay.fields.textOf("link"), "2") << "5 devices on a plan of 3";
    EXPECT_TRUE(spinUntil([&] { return visible<app::PaymentPendingPage>() != nullptr; }, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace mirrow::test

namespace mirrow::test {
namespace {

TEST_F(PlanUpgradeTest, AnOrderOfAnotherAppIsNotUpgradeableAndOffersNoUpgrade)
{
    // Only the app changes; the oid still matches the user's and the pid is still on sale, so
    // nothing else can explain the missing offer.
    editAccount([](fake::AccountScenario &s) { s.accesses.front().set("app", fake::Json::string("another-app")); });
    startAs("mirrow");
    auto *plans = open<app::MyPlansPage>("myPlans");
    ASSERT_NE(plans, nullptr);
    // The absence of the prompt means something only once the order's row is listed; before that
    // it would be missing anyway.
    ASSERT_TRUE(spinUntil([&] { return plans->section()->radioOf("O-1") != nullptr; }, std::chrono::seconds(10)));
    settle();
    EXPECT_EQ(shown(plans, "planUpgradePrompt"), nullptr) << "the plan is listed, yet made for another app";
    app::PlanUpgradePage *page = openUpgrade();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->state()->upgradeable());
    // Counted over the whole run, so it covers both the plans page and the upgrade page.
    EXPECT_EQ(service.callCount(kDiscountPath), 0u) << "nothing is asked for an order that cannot be upgraded";
}

}  // namespace
}  // namespace mirrow::test
