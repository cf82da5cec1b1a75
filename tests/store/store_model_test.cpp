// The store model against the fake service: plan loads and their freshness, the pay request per method,
// coupon checks, the error rule and the reset at sign-out.
#include "store_fixture.h"

#include <QSignalSpy>

#include "api/access/access.h"
#include "api/access/access_endpoints.h"
#include "api/access/access_model.h"
#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"
#include "catalogue_endpoints.h"
#include "core/i18n/locale_model.h"
#include "engine/platform/in_app_purchase.h"
#include "store/plan.h"
#include "store/prices.h"
#include "store/store_model.h"
#include "support/case_names.h"
#include "ui/store/payment/pending_payment.h"

namespace mirrow::test {
namespace {

TEST_F(StoreModelTest, ALoadSplitsTheKindsAndSortsThem)
{
    // This load fills all three lists, while the "buy" load further down replaces only the regular
    // and VIP ones.
    EXPECT_TRUE(runTask(model->loadPlans("", QStringLiteral("tok-old"))));
    EXPECT_EQ(planIds(model->regularPlans()), (QStringList{"11", "12"}));
    EXPECT_EQ(planIds(model->vipPlans()), QStringList{"21"});
    EXPECT_EQ(planIds(model->pointPlans()), QStringList{"31"});
    EXPECT_EQ(planIds(model->loadedPlans()), (QStringList{"31", "11", "12", "21"}));
    EXPECT_EQ(model->regularPlans().front().nameText(), "Monthly");
    EXPECT_EQ(model->regularPlans().at(1).rmb, 4999) << "a price sent as an object is read too";
    EXPECT_EQ(service.lastCallTo(kPlansPath).fields.textOf("token"), "tok-old");
    EXPECT_FALSE(model->loading());
    // An empty optional means not known yet, which differs from a store found to be unavailable.
    EXPECT_EQ(model->storeAvailable(), std::nullopt) << "nothing asked the platform store";

    // Weights 10, 10 and 5: the lighter first, then the dearer of the equal weights, then the price id.
    answer(kPlansPath, {.reply = parsed(R"({"status": "ok", "prices": [
        {"id": "a", "pid": "1", "weight": 10, "price": "{\"rmb\": 100}"},
        {"id": "b", "pid": "2", "weight": 10, "price": "{\"rmb\": 300}"},
        {"id": "c", "pid": "3", "weight": 5, "price": "{\"rmb\": 1}"},
        {"id": "d", "pid": "9", "weight": 10, "price": "{\"rmb\": 100}"},
        {"id": "p", "method": "point", "type": "vip", "price": "{}"}]})")});
    // Entry p is a point plan inside a "buy" reply. It lands in no list, although its type says
    // vip.
    EXPECT_TRUE(runTask(model->loadPlans("buy", std::nullopt)));
    // c has the lowest weight, and b costs 300 against 100. a and d tie on weight and price, so
    // the price id decides, the higher first: 9 before 1.
    EXPECT_EQ(planIds(model->regularPlans()), (QStringList{"c", "b", "d", "a"}));
    EXPECT_TRUE(model->vipPlans().isEmpty());
    EXPECT_EQ(planIds(model->pointPlans()), QStringList{"31"}) << "a load of \"buy\" leaves the point plans";
}

TEST_F(StoreModelTest, LoadsOfOneKindShareTheRunningRequestAndRespectTheirAge)
{
    // The request starts at the call and not when the task is run, so the second load already
    // finds one under way.
    auto first = model->loadPlans("buy", std::nullopt);
    auto second = model->loadPlans("vip", std::nullopt);  // any other kind is "buy"
    EXPECT_TRUE(model->loading());
    // The second load is run first on purpose: it can end only through the first one's reply,
    // since no request of its own is sent.
    EXPECT_TRUE(runTask(std::move(second))) << "the waiting load ends when the lists are current";
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_EQ(service.callCount(kPlansPath), 1u);
    EXPECT_FALSE(model->regularPlans().isEmpty());

    // A load with a maximum age succeeds without a request while the last good load of its kind is
    // younger than that.
    const app::PlanLoadOptions fresh{.maxAge = std::chrono::seconds(10)};
    EXPECT_TRUE(runTask(model->loadPlans("buy", std::nullopt, fresh)));
    EXPECT_EQ(service.callCount(kPlansPath), 1u) << "younger than its maximum age";
    EXPECT_TRUE(runTask(model->loadPlans("point", std::nullopt, fresh)));
    EXPECT_EQ(service.callCount(kPlansPath), 2u) << "another kind has its own age";
    EXPECT_TRUE(runTask(model->loadPlans("buy", std::nullopt)));
    EXPECT_EQ(service.callCount(kPlansPath), 3u) << "without a maximum age every load asks";
}

TEST_F(StoreModelTest, AFailedLoadKeepsTheListsItHadAndSaysWhy)
{
    ASSERT_TRUE(runTask(model->loadPlans("", std::nullopt)));
    const QStringList before = planIds(model->loadedPlans());
    answer(kPlansPath, {.refusal = "no plans"});
    // Cleared after the first load so that only the failing load's notifications are counted.
    notifications = 0;
    QStringList errors;
    const app::PlanLoadOptions options{.onError = [&](std::exception_ptr error) {
        errors.append(app::errorMessageOf(error).value_or("<none>"));
    }};
    EXPECT_FALSE(runTask(model->loadPlans("", std::nullopt, options)));
    EXPECT_EQ(planIds(model->loadedPlans()), before);
    EXPECT_EQ(errors, QStringList{"no plans"});
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(notifications, 2) << "when the load started and when it ended";

    // A reply whose list is broken half-way replaces nothing either.
    answer(kPlansPath, {.reply = parsed(R"({"status": "ok", "prices": [{"id": "n", "price": "{}"}, 7]})")});
    // The first entry is valid and the second is a bare number. The old lists must survive, so
    // nothing may be replaced before the whole reply has been read.
    EXPECT_FALSE(runTask(model->loadPlans("", std::nullopt)));
    EXPECT_EQ(planIds(model->loadedPlans()), before);
}

TEST_F(StoreModelTest, AFirstLoadThatFailedLeavesTheKindToFetch)
{
    answer(kPlansPath, {.refusal = "no plans"});
    EXPECT_FALSE(runTask(model->loadPlans("buy", std::nullopt)));
    // A default answer takes the refusal away, and the endpoint serves its usual plans again.
    answer(kPlansPath, {});
    // Had the failure been stamped as a load, the one-hour age would skip this request and leave
    // the lists empty.
    EXPECT_TRUE(runTask(model->loadPlans("buy", std::nullopt, {.maxAge = std::chrono::hours(1)})));
    EXPECT_EQ(service.callCount(kPlansPath), 2u) << "a failed load is not a fresh one";
    EXPECT_FALSE(model->regularPlans().isEmpty());
}

TEST_F(StoreModelTest, AReplyInALanguageTheUserLeftIsFetchedAgain)
{
    // The request leaves while the language is still English, and the switch happens before its
    // reply is handled.
    auto load = model->loadPlans("buy", std::nullopt);
    language = QStringLiteral("zh_hans");
    EXPECT_TRUE(runTask(std::move(load)));
    // One task made both requests: on finding the language changed it asks again before it reports
    // success.
    ASSERT_EQ(service.callCount(kPlansPath), 2u);
    EXPECT_FALSE(runTask(model->loadPlans("buy", std::nullopt, {.maxAge = std::chrono::hours(1)})) == false);
    EXPECT_EQ(service.callCount(kPlansPath), 2u) << "the second load counted as this language's";
}

struct PayRow {
    const char *name;
    const char *method;
    // "1" puts the client in legacy mode and "3" in the current one.
    const char *apiVersion;
    const char *path;
};

// Both receipt methods share one path. In legacy mode only some methods move: free goes to the
// legacy path while usdt stays on the current one.
const PayRow kPayRows[] = {
    {"appStoreReceipt", "appstore", "3", "/api/v3/pay/iap"},
    {"googlePlayReceipt", "googleplay", "3", "/api/v3/pay/iap"},
    {"usdtInLegacyModeStaysCurrent", "usdt", "1", "/api/v3/pay"},
    {"freeInLegacyMode", "free", "1", "/light/spy/pay/v2"},
    {"cardInCurrentMode", "alipay", "3", "/api/v3/pay"},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's own.
class PayWrapper : public StoreModelTest, public ::testing::WithParamInterface<PayRow> {};

TEST_P(PayWrapper, GoesToTheMethodsPathWithTheSessionToken)
{
    const PayRow &row = GetParam();
    // The mode is set before the order is made because it helps decide the path.
    useApiVersion(row.apiVersion);
    const std::optional<QJsonObject> reply =
        runTask(model->payOrder(row.method, app::FieldMap{{"pid", "101"}, {"link", "1"}}));
    ASSERT_TRUE(reply);
    const fake::FakeCall call = service.calls().back();
    EXPECT_EQ(call.endpoint, row.path);
    // The test passes neither token nor method as a field; payOrder adds both to the caller's pid
    // and link.
    EXPECT_EQ(call.fields.textOf("token"), "tok-old");
    EXPECT_EQ(call.fields.textOf("method"), row.method);
    EXPECT_EQ(call.fields.textOf("pid"), "101");
    EXPECT_FALSE(model->paying());
}

INSTANTIATE_TEST_SUITE_P(Methods, PayWrapper, ::testing::ValuesIn(kPayRows), testsupport::ByName{});

TEST_F(StoreModelTest, APayRequestWhileOneRunsIsRefusedAsBusy)
{
    // The first request is held unfinished, which keeps the model in its paying state for the
    // second call.
    auto first = model->payOrder("alipay", {});
    EXPECT_TRUE(model->paying());
    QStringList errors;
    const std::optional<QJsonObject> second = runTask(model->payOrder("alipay", {}, [&](std::exception_ptr error) {
        errors.append(app::errorMessageOf(error).value_or("<none>"));
    }));
    // The refusal comes back as an empty result, with the reason going only to the error callback.
    EXPECT_FALSE(second);
    EXPECT_EQ(errors, QStringList{app::translate("payment_in_progress")});
    EXPECT_TRUE(runTask(std::move(first)));
    // The busy request was turned away inside the client and never reached the service.
    EXPECT_EQ(service.callCount("/api/v3/pay"), 1u);

    answer("/api/v3/pay", {.refusal = ""});
    errors.clear();
    EXPECT_FALSE(runTask(model->payOrder("alipay", {}, [&](std::exception_ptr error) {
        errors.append(app::errorMessageOf(error).value_or("<none>"));
    })));
    // Only the number of errors is checked, so the callback must run once whatever message it
    // carries.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(model->paying()) << "a refusal ends the request too";
}

TEST_F(StoreModelTest, ACouponRefusalNamesItsMinimumInTheStoresPriceForm)
{
    // The refusal carries the minimum as data beside the message: 1950 hundredths must appear in
    // the error as ¥19.5, without the trailing zero.
    answer("/api/v3/coupons/validate",
           {.refusal = "below minimum order amount",
            .extra = parsed(R"({"invalid_coupons": [{"minimum_order_amount": {"rmb": 1950}}]})")});
    QStringList errors;
    EXPECT_FALSE(runTask(model->validateCoupon(app::FieldMap{{"coupons", "X"}, {"currency", "rmb"}},
                                               [&](std::exception_ptr error) {
                                                   errors.append(app::errorMessageOf(error).value_or(""));
                                               })));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QString::fromUtf8("¥19.5"))) << errors.front().toStdString();

    answer("/api/v3/coupons/validate", {});
    const std::optional<QJsonObject> valid = runTask(model->validateCoupon(app::FieldMap{{"coupons", "X"}}));
    ASSERT_TRUE(valid);
    // An accepted coupon hands the service's reply to the caller, which reads the reduced prices
    // from it.
    EXPECT_TRUE(valid->contains("final_prices"));
}

TEST_F(StoreModelTest, TheResetForgetsPlansAndTheirAgeInEveryLanguage)
{
    ASSERT_TRUE(runTask(model->loadPlans("", std::nullopt)));
    // Loading in a second language gives the reset ages to clear under both languages.
    language = QStringLiteral("zh_hans");
    ASSERT_TRUE(runTask(model->loadPlans("point", std::nullopt)));
    notifications = 0;
    model->resetStoreModel();
    EXPECT_TRUE(model->loadedPlans().isEmpty());
    EXPECT_TRUE(model->plansReply().isEmpty());
    // Clearing all the lists is announced once, not once per list.
    EXPECT_EQ(notifications, 1);
    const size_t before = service.callCount(kPlansPath);
    // An hour's maximum age would be met by the loads made before the reset, so a request here
    // proves that their age was forgotten.
    EXPECT_TRUE(runTask(model->loadPlans("point", std::nullopt, {.maxAge = std::chrono::hours(1)})));
    language = QStringLiteral("en");
    EXPECT_TRUE(runTask(model->loadPlans("", std::nullopt, {.maxAge = std::chrono::hours(1)})));
    // One request for each language; an age left over in either would make this one fewer.
    EXPECT_EQ(service.callCount(kPlansPath), before + 2);
}

TEST_F(StoreModelTest, TheRootViewLoadsASignedInAccountsPlansAndSignOutEmptiesThem)
{
    startWithStoredSession();
    app::StoreModel *shop = store<app::StoreModel>();
    ASSERT_TRUE(shop);
    // Nothing in this test calls loadPlans, so the plans can come only from the root view. Waiting
    // for loading to end as well keeps a late reply from refilling the lists after sign-out.
    ASSERT_TRUE(spinUntil([&] { return !shop->regularPlans().isEmpty() && !shop->loading(); }));
    EXPECT_EQ(service.lastCallTo(kPlansPath).fields.textOf("method"), "buy");
    app::UserModel *rootUsers = store<app::UserModel>();
    ASSERT_TRUE(rootUsers);
    ASSERT_TRUE(spinUntil([&] { return rootUsers->isSignedIn(); }));
    runTask(rootUsers->signOut());
    // Checked with no further waiting, so the lists must be empty by the time the sign-out task
    // ends.
    EXPECT_TRUE(shop->regularPlans().isEmpty());
    EXPECT_TRUE(shop->vipPlans().isEmpty());
}

TEST_F(StoreModelTest, AnUpgradeCancelIsTrueOnlyWhenTheServiceConfirmed)
{
    app::AccessModel accesses(api, [this] { return users.get(); });
    EXPECT_TRUE(runTask(accesses.cancelUpgradePayment("O-7", QStringLiteral("tok-old"))));
    EXPECT_EQ(service.lastCallTo("/api/v3/pay/cancel").fields.textOf("upgrading_from_oid"), "O-7");
    answer("/api/v3/pay/cancel", {.refusal = "order not found"});
    // A refusal comes back as false, so a caller cannot take the order for cancelled.
    EXPECT_FALSE(runTask(accesses.cancelUpgradePayment("O-7", QStringLiteral("tok-old"))));
}

TEST_F(StoreModelTest, AnUpgradeDiscountSendsDevicesAndPlanOnlyWhenGiven)
{
    app::AccessModel accesses(api, [this] { return users.get(); });
    // Zero devices and no plan mean "not given": both fields are left out of the request instead
    // of being sent as 0 or empty.
    ASSERT_TRUE(runTask(accesses.requestUpgradeDiscount("O-7", 0, std::nullopt, QStringLiteral("tok-old"))));
    fake::FakeCall call = service.lastCallTo("/api/v3/pay/discount");
    EXPECT_EQ(call.fields.find("link"), nullptr);
    EXPECT_EQ(call.fields.find("pid"), nullptr);
    ASSERT_TRUE(runTask(accesses.requestUpgradeDiscount("O-7", 3, QStringLiteral("201"), QStringLiteral("tok-old"))));
    call = service.lastCallTo("/api/v3/pay/discount");
    EXPECT_EQ(call.fields.textOf("link"), "3");
    EXPECT_EQ(call.fields.textOf("pid"), "201");

    answer("/api/v3/pay/discount", {.refusal = "not upgradeable"});
    int errors = 0;
    // A refusal gives no result and calls the error callback exactly once.
    EXPECT_FALSE(runTask(accesses.requestUpgradeDiscount("O-7", 1, std::nullopt, QStringLiteral("tok-old"),
                                                         [&](std::exception_ptr) { ++errors; })));
    EXPECT_EQ(errors, 1);
}

// The order poller against the orders the fake service makes: a new order is "paying", so the page waits,
// and once the service has settled it the next query ends the page with that result.
struct SettleRow {
    const char *name;
    const char *settledState;
    bool paid;
};

// Only "enable" counts as paid. A refused and a timed-out order end the page in the same unpaid
// way.
const SettleRow kSettleRows[] = {
    {"paid", "enable", true},
    {"refused", "disable", false},
    {"timedOut", "timeout", false},
};

class OrderSettling : public StoreModelTest, public ::testing::WithParamInterface<SettleRow> {};

TEST_P(OrderSettling, ThePollerFollowsAnOrderTheServiceMadeToItsResult)
{
    using namespace std::chrono_literals;
    // Set before the order is made, so that access queries are answered from the orders kept in
    // the catalogue.
    account->setOrderSource(fake::paymentOrderSource(catalogue));
    {
        std::lock_guard lock(catalogue->mutex);
        // This delay runs in real time, while the poller reads the test's own clock; the test has
        // to move both forward.
        catalogue->orders.settleAfter = 400ms;
        catalogue->orders.settledState = GetParam().settledState;
    }
    const std::optional<QJsonObject> reply = runTask(model->payOrder("alipay", app::FieldMap{{"pid", "102"}, {"link", "2"}}));
    ASSERT_TRUE(reply);

    app::AccessModel accesses(api, [this] { return users.get(); });
    constexpr qint64 kStart = 1'700'000'000'000;
    qint64 now = kStart;
    int refreshes = 0;
    QVariantMap attribution;
    app::OrderPolling::Services services;
    // The poller sees only this variable as the time, so fifteen minutes of countdown can be
    // stepped through without waiting.
    services.now = [&] { return now; };
    // The query goes through the access model to the fake service, so the poller reads real
    // replies and not prepared ones.
    services.fetchOrder = [&](QString oid) { return accesses.fetchOrderAccess(oid, QStringLiteral("tok-old")); };
    services.refreshAfterPayment = [&] { ++refreshes; };
    services.logEvent = [](QString, QVariantMap) {};
    services.logAttribution = [&](QVariantMap params) { attribution = params; };
    // Built after the variables its callbacks capture by reference, so it is destroyed before
    // them.
    app::OrderPolling polling(app::initPaymentPendingPage({{"payment", reply->toVariantMap()}}, now), services);
    QSignalSpy finished(&polling, &app::OrderPolling::finished);
    const std::string orderPath = "/api/v3/access/get";

    now = kStart + 5'000;  // 895 whole seconds left of the reply's 15 minutes: the first query
    polling.tick();
    ASSERT_TRUE(spinUntil([&] { return service.callCount(orderPath) == 1; }));
    EXPECT_EQ(service.lastCallTo(orderPath).fields.textOf("oid"), reply->value("oid").toString().toStdString());
    // The condition never holds, so this only runs the event loop for 450 ms. That lets the first
    // reply arrive and takes the order past its 400 ms settling time.
    spinUntil([] { return false; }, 450ms);
    EXPECT_TRUE(finished.isEmpty()) << "a paying order keeps the page waiting";

    now = kStart + 10'000;
    // 890 seconds are left now, five fewer than at the first query, and the poller asks again.
    polling.tick();
    ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(service.callCount(orderPath), 2u);
    const QVariantMap result = finished.last().at(0).toMap();
    EXPECT_EQ(result.value("status") == "success", GetParam().paid);
    // Only an unpaid result carries a link.
    EXPECT_EQ(result.contains("link"), !GetParam().paid);
    // The refresh belongs to a successful payment alone and must run once, not once per query.
    EXPECT_EQ(refreshes, GetParam().paid ? 1 : 0);
    if (GetParam().paid) {
        EXPECT_EQ(attribution.value("af_content_id"), "102");
        // The amount is in whole currency units here: 4999 hundredths become 49.99.
        EXPECT_DOUBLE_EQ(attribution.value("af_revenue").toDouble(), 49.99) << "the order carries the plan's amount";
    }

    // The user's access list holds the order as the service records it: the plan's name, its length in
    // seconds, the devices it allows (the plan's two and the two added), and once paid its time and end.
    account->setOrderList(fake::paymentOrderList(catalogue));
    const std::optional<QJsonObject> listed = runTask(app::fetchUserAccesses(*api, QStringLiteral("tok-old")));
    ASSERT_TRUE(listed);
    std::optional<app::Access> order;
    // The list can hold other entries too, so the order is picked out by the id from the pay
    // reply.
    for (const QJsonValue &entry : listed->value("accesses").toArray())
        if (entry.toObject().value("oid") == reply->value("oid"))
            order = app::accessFromJson(entry.toObject());
    ASSERT_TRUE(order) << "the access list holds the order";
    EXPECT_EQ(order->stateText(), GetParam().settledState);
    EXPECT_EQ(order->nameText(), "Quarterly");
    // The plan's 129600 minutes are 90 days, or 7,776,000 seconds.
    EXPECT_EQ(order->time, 129600 * 60);
    EXPECT_EQ(order->link, 4);
    EXPECT_EQ(order->paytime.has_value(), GetParam().paid);
    if (GetParam().paid) {
        ASSERT_TRUE(order->end);
        // The paid time starts at the payment and not when the order was made.
        EXPECT_EQ(order->paytime->secsTo(*order->end), order->time);
    }
    // A second purchase is an order of its own.
    const std::optional<QJsonObject> second = runTask(model->payOrder("alipay", app::FieldMap{{"pid", "101"}}));
    ASSERT_TRUE(second);
    EXPECT_NE(second->value("oid"), reply->value("oid"));
    const std::optional<QJsonObject> both = runTask(app::fetchUserAccesses(*api, QStringLiteral("tok-old")));
    ASSERT_TRUE(both);
    // Counts the entries that carry either order id. Had the second purchase replaced the first,
    // this would stay at 1.
    int made = 0;
    for (const QJsonValue &entry : both->value("accesses").toArray())
        made += entry.toObject().value("oid") == reply->value("oid") || entry.toObject().value("oid") == second->value("oid");
    EXPECT_EQ(made, 2);
}

INSTANTIATE_TEST_SUITE_P(States, OrderSettling, ::testing::ValuesIn(kSettleRows), testsupport::ByName{});

}  // namespace
}  // namespace mirrow::test
