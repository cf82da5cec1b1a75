// The store page's choice of plan and devices, its coupon check and its order, over the real store model
// against the fake service.
#include "store_fixture.h"

#include "ui/store/shop/store_page_state.h"

namespace mirrow::test {
namespace {

// The paths double as the keys for scripting an answer and for looking up the calls the fake
// service received.
const std::string kCouponPath = "/api/v3/coupons/validate";
const std::string kPayPath = "/api/v3/pay";

// Builds a plan through the real parser, so the price has to arrive as JSON text inside the JSON:
// rmb 1000 becomes the string {"rmb": 1000}. The pid is the id behind a "p", so plan "a" is
// ordered as "pa".
app::Plan plan(const char *id, qint64 rmb, qint64 link, qint64 time = 43200, const char *type = "")
{
    return app::planFromJson(QJsonObject{{"id", id}, {"pid", QStringLiteral("p%1").arg(id)}, {"type", type},
                                         {"price", QStringLiteral(R"({"rmb": %1})").arg(rmb)}, {"link", link},
                                         {"time", time}});
}

// Each callback the page is given writes to a member here, so a test reads overlays, replies and
// failures as plain lists in the order they came. The callbacks capture this fixture and the page
// keeps a raw model pointer, so a page must not outlive the test that made it.
class StorePageStateTest : public StoreModelTest {
protected:
    std::unique_ptr<app::StorePageState> page(app::StorePageArgs args = {})
    {
        app::StorePageState::Services s;
        s.store = model.get();
        // Read at the time of the call, not copied, so a test can sign the visitor out after the
        // page exists.
        s.signedIn = [this] { return signedIn; };
        s.showAccountRequired = [this] { ++accountRequired; };
        s.overlay = [this](bool shown) { overlays.append(shown); };
        s.checkoutReply = [this](const QJsonObject &reply, const QString &method) {
            replies.append(method + ":" + reply.value("oid").toString());
        };
        s.checkoutFailed = [this](const QString &message) { failures.append(message); };
        // The allowance comes on top of the devices the plan covers: a plan with link 1 goes up to
        // 21, one with link 2 up to 22.
        s.maxExtraDevices = [] { return 20; };
        return std::make_unique<app::StorePageState>(std::move(args), std::move(s));
    }

    bool signedIn = true;
    int accountRequired = 0;
    QList<bool> overlays;
    QStringList replies;
    QStringList failures;
};

TEST_F(StorePageStateTest, TheRoutesDevicesCountOnlyForTheFirstPlanWithinItsRange)
{
    struct Row {
        std::optional<qint64> routeDevices;
        qint64 link;
        qint64 devices;
    };
    // The four rows are a count below the plan's own (0 gives 1), one above the limit (50 gives 1
    // + 20 = 21), one inside the range (3 stays), and no count at all, which gives the plan's 2.
    for (const Row &row : {Row{0, 1, 1}, Row{50, 1, 21}, Row{3, 2, 3}, Row{std::nullopt, 2, 2}}) {
        auto state = page({.devices = row.routeDevices});
        state->selectStorePlan(plan("a", 1000, row.link));
        EXPECT_EQ(state->devices(), row.devices) << row.link;
    }

    auto state = page({.devices = 5});
    state->selectStorePlan(plan("a", 1000, 1));
    EXPECT_EQ(state->devices(), 5);
    // Selecting the same plan again must not run the reset that a different plan causes, or a
    // second click on a card would throw away the user's device count.
    state->selectStorePlan(plan("a", 1000, 1));
    EXPECT_EQ(state->devices(), 5) << "the same plan keeps its devices";
    state->selectStorePlan(plan("b", 1000, 2));
    EXPECT_EQ(state->devices(), 2) << "another plan starts at its own devices; the route's count was used once";
    EXPECT_FALSE(state->canDecrease());
    // A step of 20 from 2 lands exactly on the limit of 2 + 20, so the next step of 1 has to be
    // swallowed.
    state->stepDevices(+20);
    EXPECT_EQ(state->devices(), 22);
    EXPECT_FALSE(state->canIncrease());
    state->stepDevices(+1);
    EXPECT_EQ(state->devices(), 22) << "never beyond the plan's devices and the extra allowed";
}

TEST_F(StorePageStateTest, TheAmountAndTheOrderFollowTheDevices)
{
    auto state = page();
    state->selectStorePlan(plan("a", 3000, 2));
    state->stepDevices(+3);
    // The price is for the devices covered, so the total scales by devices over link: 3000 * 5 / 2
    // = 7500. The order's "link" holds the extra devices, 5 - 2 = 3, not the total.
    EXPECT_EQ(state->planTotal(), 7500) << "30.00 covers 2 devices: 5 devices cost 75.00";
    EXPECT_EQ(state->orderFields().value("link"), "3");
    EXPECT_FALSE(state->isFree());

    // A plan without "link" covers one device; its total never divides by zero.
    auto noLink = page();
    noLink->selectStorePlan(app::planFromJson(QJsonObject{{"id", "z"}, {"price", R"({"rmb": 999})"}}));
    EXPECT_EQ(noLink->devices(), 1) << "a plan whose link is 0 still covers one device";
    EXPECT_EQ(noLink->planTotal(), 999);
    EXPECT_FALSE(noLink->canDecrease());
    // The extras are counted from the one device the plan is taken to cover, so one device sends
    // 0. One step more doubles the amount, 999 * 2 = 1998.
    EXPECT_EQ(noLink->orderFields().value("link"), "0");
    noLink->stepDevices(+1);
    EXPECT_EQ(noLink->planTotal(), 1998);

    auto free = page();
    free->selectStorePlan(plan("f", 0, 1));
    EXPECT_TRUE(free->isFree()) << "only an amount of exactly 0 is free";
}

// An empty finalPrice means that the list price stands, and an empty bonusDays that no bonus is
// shown. The message is compared just for refused coupons.
struct CouponRow {
    const char *name;
    const char *reply;  // empty: a refusal with reason "inactive coupon"
    bool applied;
    std::optional<qint64> finalPrice;
    std::optional<qint64> bonusDays;
    const char *message;
};

// Each row is one reply and what the page must make of it. A final price counts when the discount
// beside it is above 0, so the row with final price 1 and discount 0 still charges 3000. In the
// bonus row 4319 is one less than 3 * 1440, so the expected 2 days pin rounding down; with
// extra_time 0 even a full 4320 gives no bonus.
const CouponRow kCoupons[] = {
    {"discounted", R"({"status": "ok", "final_prices": {"rmb": 1990}, "discount_amounts": {"rmb": 1010}})", true, 1990,
     std::nullopt, ""},
    // A discount that names no final price is none: the order must not become free.
    {"discountWithoutFinalPrice", R"({"status": "ok", "discount_amounts": {"rmb": 500}})", true, std::nullopt,
     std::nullopt, ""},
    {"zeroDiscountKeepsThePrice", R"({"status": "ok", "final_prices": {"rmb": 1}, "discount_amounts": {"rmb": 0}})",
     true, std::nullopt, std::nullopt, ""},
    {"bonusDays", R"({"status": "ok", "extra_time": 1, "final_time": 4319})", true, std::nullopt, 2, ""},
    {"noExtraTimeNoBonus", R"({"status": "ok", "extra_time": 0, "final_time": 4320})", true, std::nullopt,
     std::nullopt, ""},
    {"invalidCouponsWithoutError", R"({"status": "ok", "invalid_coupons": [{"code": "X"}]})", false, std::nullopt,
     std::nullopt, "invalid_coupon"},
};

class CouponAnswers : public StorePageStateTest, public ::testing::WithParamInterface<CouponRow> {};

TEST_P(CouponAnswers, DecideTheAmountAndTheMessage)
{
    const CouponRow &row = GetParam();
    answer(kCouponPath, {.reply = parsed(row.reply)});
    auto state = page();
    state->selectStorePlan(plan("a", 3000, 1));
    // The spaces around the code check the trimming: the applied coupon must read "SAVE10".
    state->setCouponText("  SAVE10 ");
    runTask(state->validateStoreCoupon());
    // Validated means that an answer was received, so it holds for the refused row too;
    // couponApplied tells whether the coupon counts.
    EXPECT_TRUE(state->couponValidated());
    EXPECT_EQ(state->couponApplied(), row.applied);
    EXPECT_EQ(state->finalPrice(), row.finalPrice);
    EXPECT_EQ(state->bonusDays(), row.bonusDays);
    EXPECT_EQ(state->checkoutAmount(), row.finalPrice.value_or(3000));
    if (row.applied)
        EXPECT_EQ(state->appliedCoupons(), QStringList{"SAVE10"});
    else
        EXPECT_EQ(state->couponMessage(), row.message);
    // The plan covers one device and one is chosen, so the check reports no extra devices.
    EXPECT_EQ(service.lastCallTo(kCouponPath).fields.textOf("link"), "0");
    EXPECT_EQ(overlays, (QList<bool>{true, false}));
}

INSTANTIATE_TEST_SUITE_P(Replies, CouponAnswers, ::testing::ValuesIn(kCoupons), testsupport::ByName{});

TEST_F(StorePageStateTest, AChangeWhileACheckRunsIsCheckedAgainAndDropsTheOldDiscount)
{
    // A discount of the whole 3000 leaves 0, which makes the order free. That is the state a later
    // device change must not inherit.
    answer(kCouponPath, {.reply = parsed(R"({"status": "ok", "final_prices": {"rmb": 0}, "discount_amounts": {"rmb": 3000}})")});
    auto state = page();
    state->selectStorePlan(plan("a", 3000, 1));
    state->setCouponText("FREE");
    runTask(state->validateStoreCoupon());
    ASSERT_TRUE(state->isFree());

    // Adding a device makes the free answer stale at once, and a second check follows for the new count.
    answer(kCouponPath, {.reply = parsed(R"({"status": "ok", "final_prices": {"rmb": 3000}, "discount_amounts": {"rmb": 3000}})")});
    // The call starts the check without waiting for its end, so the device step below falls while
    // it is busy.
    auto running = state->validateStoreCoupon();
    EXPECT_TRUE(state->busy());
    state->stepDevices(+1);
    EXPECT_FALSE(state->finalPrice()) << "no discount decides paid or free for a choice it was not given for";
    EXPECT_FALSE(state->isFree());
    runTask(std::move(running));
    // Three calls are expected: the first check, the one that was overtaken, and the follow-up the
    // page sends by itself. The finished task alone does not prove that the follow-up has ended,
    // hence the wait on busy as well.
    ASSERT_TRUE(spinUntil([&] { return !state->busy() && service.callCount(kCouponPath) == 3; }));
    // Two devices on a plan that covers one are one extra, which shows that the last check was
    // made for the new count.
    EXPECT_EQ(service.lastCallTo(kCouponPath).fields.textOf("link"), "1");
    EXPECT_EQ(state->finalPrice(), 3000);

    // Checking an empty text ends in a message and drops the coupon applied before, so clearing
    // the field takes the discount away.
    state->setCouponText("");
    runTask(state->validateStoreCoupon());
    EXPECT_EQ(state->couponMessage(), "required_field_empty");
    EXPECT_TRUE(state->appliedCoupons().isEmpty());
}

TEST_F(StorePageStateTest, TheOrderCarriesTheCouponsAndEndsItsOverlayOnEveryPath)
{
    auto state = page();
    state->selectStorePlan(plan("a", 3000, 2));
    state->stepDevices(+1);
    state->setCouponText("SAVE");
    runTask(state->validateStoreCoupon());
    // The coupon check has shown and hidden the overlay already; clearing the list leaves the
    // checkout's own pair to compare.
    overlays.clear();
    runTask(state->checkoutStorePlan("alipay"));
    const fake::FakeCall call = service.lastCallTo(kPayPath);
    EXPECT_EQ(call.fields.textOf("pid"), "pa");
    EXPECT_EQ(call.fields.textOf("link"), "1");
    EXPECT_EQ(call.fields.textOf("method"), "alipay");
    EXPECT_EQ(replies, QStringList{"alipay:o-1001"});
    EXPECT_EQ(overlays, (QList<bool>{true, false}));

    // A refused payment must go through the failure callback and still hide the overlay and clear
    // busy, or the page would stay locked.
    answer(kPayPath, {.refusal = "gateway error"});
    overlays.clear();
    runTask(state->checkoutStorePlan("alipay"));
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(overlays, (QList<bool>{true, false}));
    EXPECT_FALSE(state->busy());

    // The count of 2 comes from the paid and the refused order above; the visitor's attempt raises
    // the account prompt and adds no call.
    signedIn = false;
    runTask(state->checkoutStorePlan("alipay"));
    EXPECT_EQ(accountRequired, 1);
    EXPECT_EQ(service.callCount(kPayPath), 2u) << "nothing is sent for a visitor";
}

TEST_F(StorePageStateTest, AVipPlanOfTheSameTimeAndPriceIsSuggested)
{
    // The two VIP plans differ in id, pid and time but not in price or devices, so "w" with its
    // time of 10080 shows that the time has to match the regular plan's 43200.
    answer(kPlansPath, {.reply = parsed(R"({"status": "ok", "prices": [
        {"id": "v", "pid": "9", "type": "vip", "price": "{\"rmb\": 15000}", "link": 3, "time": 43200},
        {"id": "w", "pid": "8", "type": "vip", "price": "{\"rmb\": 15000}", "link": 3, "time": 10080}]})")});
    ASSERT_TRUE(runTask(model->loadPlans("buy", std::nullopt)));
    auto state = page();
    state->selectStorePlan(plan("r", 10000, 2, 43200));
    EXPECT_FALSE(state->suggestVipPlan()) << "2 devices cost 100, the VIP plan 150";
    // Four devices on a plan of 10000 for two cost 20000, which passes the VIP plan's 15000, so
    // the suggestion appears.
    state->stepDevices(+2);
    ASSERT_TRUE(state->suggestVipPlan());
    EXPECT_EQ(state->suggestVipPlan()->id, "v");
}

TEST(StoreVipDialog, ShowsUntilTheLimitOrNotShowAgain)
{
    EXPECT_FALSE(app::StorePageState::showsVipDialog(0, 0, 3)) << "only the VIP tab";
    // A count of 2 is below the limit of 3 and still shows the dialog; a count of 3 has reached
    // it.
    EXPECT_TRUE(app::StorePageState::showsVipDialog(1, 2, 3));
    EXPECT_FALSE(app::StorePageState::showsVipDialog(1, 3, 3));
    EXPECT_EQ(app::StorePageState::vipDialogCountAfter(0, 3, false), 1);
    // "Not show again" is kept as a count raised straight to the limit, so the comparison that
    // ends the normal series also hides the dialog for good.
    EXPECT_EQ(app::StorePageState::vipDialogCountAfter(0, 3, true), 3);
}

}  // namespace
}  // namespace mirrow::test
