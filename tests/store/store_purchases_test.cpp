// Purchases through a platform store the test scripts, with the receipts checked by the fake service on
// 127.0.0.1: product matching, the buy step, batches of purchase updates and their redelivery.
#include "store_fixture.h"

#include <QJsonDocument>

#include "api/request_signer.h"
#include "core/identity/app_identity.h"
#include "engine/platform/package_info.h"
#include "engine/platform/platform_registry.h"
#include "fake_in_app_purchase.h"
#include "store/iap/pending_transactions.h"
#include "store/iap/store_products.h"
#include "support/case_names.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/store/store_purchases.h"
#include "ui/store/shop/store_purchase_panel.h"

namespace mirrow::test {
namespace {

using Status = platform::PurchaseUpdate::Status;

// An empty "available" means that the store has not answered yet, which is different from false.
// An empty "text" means that no status is shown and the lists or products take its place.
struct PanelRow {
    const char *name;
    std::optional<bool> available;
    bool showPlansWithoutStore;
    bool review;
    std::optional<QString> text;
};

// Two rules meet in this table. An available store needs no status text in any mode. Otherwise the
// switch for plans without the store hides the text, except in review mode, where connecting or
// unavailable is shown even with the switch on.
const PanelRow kPanelRows[] = {
    {"unknownShowsListsByDefault", std::nullopt, true, false, std::nullopt},
    {"unavailableShowsListsByDefault", false, true, false, std::nullopt},
    {"unknownWithoutListsConnects", std::nullopt, false, false, "iap_store_connecting"},
    {"unavailableWithoutLists", false, false, false, "iap_store_unavailable"},
    {"availableWithoutLists", true, false, false, std::nullopt},
    {"reviewUnknown", std::nullopt, true, true, "iap_store_connecting"},
    {"reviewUnavailable", false, true, true, "iap_store_unavailable"},
    {"reviewAvailable", true, true, true, std::nullopt},
};

class PanelTexts : public ::testing::TestWithParam<PanelRow> {};

TEST_P(PanelTexts, FollowTheStoreTheSwitchAndTheReviewMode)
{
    const PanelRow &row = GetParam();
    EXPECT_EQ(app::StorePurchasePanel::statusTextKey(row.available, row.showPlansWithoutStore, row.review), row.text);
}

INSTANTIATE_TEST_SUITE_P(Availability, PanelTexts, ::testing::ValuesIn(kPanelRows), testsupport::ByName{});

// Gives the app the package identity of a store build; its package name is the same id that the
// receipts must carry as "bid".
class StoreBundle final : public platform::PackageInfo {
public:
    platform::PackageInfoValues info() const override { return {"MirrowVPN", "com.quenlark.macos", "1.0.0", "1"}; }
};

// The product ids are set after parsing, so the matching is tested apart from how a reply names
// them. The order of the ids counts, as the first one still free is taken.
app::Plan planNaming(const char *id, QStringList products, qint64 rmb = 3000)
{
    app::Plan plan = app::planFromJson(QJsonObject{{"id", id}, {"pid", QString("p") + id},
                                                   {"price", QString(R"({"rmb": %1})").arg(rmb)}});
    plan.storeProductIds = std::move(products);
    return plan;
}

// The raw price stays text next to the formatted one, so "4.99" can be turned into 499 without
// passing through a binary fraction.
platform::StoreProduct product(const char *id, const char *price = "4.99", const char *code = "USD",
                               const char *symbol = "$")
{
    platform::StoreProduct p;
    p.id = id;
    p.title = QString("Title ") + id;
    p.price = QString(symbol) + price;
    p.currencyCode = code;
    p.currencySymbol = symbol;
    p.rawPrice = price;
    return p;
}

// Plans are served in order, VIP before regular. Plan 1 takes A, plan 2 finds A taken and gets B,
// plan 3 finds B taken and gets C, and plan 4 names X, which the store did not return.
TEST(StoreProducts, EachProductGoesToOnePlanVipFirstAndItsPriceStaysExact)
{
    QList<app::Plan> vip{planNaming("1", {"A"}), planNaming("2", {"A", "B"})};
    QList<app::Plan> regular{planNaming("3", {"B", "C"}), planNaming("4", {"X"})};
    QMap<QString, app::StoreProductEntry> found;
    // The entries start without a plan; the matching changes both plan lists and this map in
    // place, so each side can be checked against the other.
    for (const char *id : {"A", "B", "C", "D"})
        found.insert(id, {std::make_shared<platform::StoreProduct>(product(id)), std::nullopt});
    app::matchStoreProducts(vip, regular, found);

    EXPECT_EQ(vip[0].storeProduct->id, "A");
    EXPECT_EQ(vip[1].storeProduct->id, "B") << "A was taken by an earlier VIP plan";
    EXPECT_EQ(regular[0].storeProduct->id, "C");
    EXPECT_FALSE(regular[1].storeProduct) << "its product was not found";
    EXPECT_EQ(found["B"].plan->id, "2");
    EXPECT_FALSE(found["D"].plan) << "a product no plan names keeps no plan";
    // Compared as parsed objects, so the order of the keys in the text does not matter. The
    // store's 4.99 USD stands as 499 beside the plan's own 3000.
    EXPECT_EQ(QJsonDocument::fromJson(vip[0].storeProduct->priceMapText.toUtf8()).object(),
              (QJsonObject{{"rmb", 3000}, {"usd", 499}}));
}

// 0.29 is the case that floating point gets wrong: 0.29 * 100 is slightly below 29 and would be
// cut to 28. Digits after the second are dropped, not rounded, so 0.999 gives 99. An exponent, an
// empty text and a negative price give 0.
TEST(StoreProducts, DecimalPricesScaleByTheirDigitsAndPriceTextsBreakAfterLongSymbols)
{
    const std::pair<const char *, qint64> prices[] = {
        {"4.99", 499}, {"0.29", 29}, {"5", 500}, {"12.5", 1250}, {"0.999", 99}, {"1e3", 0}, {"", 0}, {"-1", 0},
    };
    for (const auto &[text, minor] : prices)
        EXPECT_EQ(app::decimalPriceInMinorUnits(text), minor) << text;
    // The break goes before the last character of a longer symbol, so HK$38.00 becomes HK above
    // $38.00. A symbol of one character gives no break, and neither does a text that does not
    // start with its symbol.
    EXPECT_EQ(app::storePriceText("HK$38.00", "HK$"), "HK\n$38.00");
    EXPECT_EQ(app::storePriceText("$4.99", "$"), "$4.99");
    EXPECT_EQ(app::storePriceText("¥30", "CN¥"), "¥30") << "a text that begins with its symbol stays";
}

// The pending-transaction record in memory.
QCoro::Task<std::optional<QString>> readRecord(const std::optional<QString> *record) { co_return *record; }
// An empty text deletes the record. The text is taken by value because a coroutine may run after
// its caller's argument is gone; the record itself must outlive the task, which the fixture sees
// to.
QCoro::Task<> writeRecord(std::optional<QString> *record, std::optional<QString> text)
{
    *record = std::move(text);
    co_return;
}

// Runs the real purchase handling over the real store model. The platform store, the stored
// record, the clock and the event log are replaced by members a test can set and read.
class StorePurchasesTest : public StoreModelTest {
protected:
    // The package identity and the channel are set before the base fixture, so that everything it
    // creates sees a store build. The base's model has no platform store, so it is replaced by one
    // that does.
    void SetUp() override
    {
        platform::registry().provide<platform::PackageInfo>(std::make_shared<StoreBundle>());
        app::AppIdentity::reset();
        app::AppIdentity::setChannel("macappstore");
        StoreModelTest::SetUp();
        app::StoreModel::Services withStore = services();
        withStore.purchases = [this] { return store; };
        withStore.productsFailed = [this](const QString &message) { productErrors.append(message); };
        model = std::make_unique<app::StoreModel>(withStore);
        purchases = std::make_unique<app::StorePurchases>(purchaseServices());
        // The one product on sale, which the fake service's VIP plan names; the updates made below
        // carry the same id.
        store->products = {product("vip.monthly", "4.99")};
    }
    // The purchases go first, since their callbacks reach the model and the users that the base
    // fixture holds. The package identity is removed last, so the next test does not start as a
    // store build.
    void TearDown() override
    {
        purchases.reset();
        StoreModelTest::TearDown();
        platform::registry().remove<platform::PackageInfo>();
        app::AppIdentity::reset();
    }

    // Each call makes new callbacks over the same members, so a second set made just for reading
    // sees the record that the purchases wrote.
    app::StorePurchases::Services purchaseServices()
    {
        app::StorePurchases::Services s;
        s.store = [this] { return store; };
        // Looked up at each use, so the purchases follow a model that is replaced later instead of
        // keeping an old pointer.
        s.storeModel = [this] { return model.get(); };
        s.users = [this] { return users.get(); };
        s.pending.read = [this] { return readRecord(&record); };
        s.pending.write = [this](std::optional<QString> text) { return writeRecord(&record, std::move(text)); };
        // The clock stands still, so nothing that depends on the time can differ between runs.
        s.now = [] { return qint64(1'700'000'000'000); };
        s.bundleId = [] { return QStringLiteral("com.quenlark.macos"); };
        s.reviewMode = [this] { return review; };
        s.logEvent = [this](QString event, QVariantMap) { events.append(event); };
        s.logAttribution = [this](QVariantMap params) { attribution = params; };
        return s;
    }

    void loadWithProducts()
    {
        ASSERT_TRUE(runTask(model->loadPlans("buy", QStringLiteral("tok-old"), {.withStoreProducts = true})));
    }

    // The receipt text also steers the fake service: "receipt" is accepted, "retry:1" is refused
    // but may be tried again, and "refuse:1" is refused for good. The error text is set for every
    // status, so a test can change the status alone.
    static platform::PurchaseUpdate update(Status status, const char *purchase, const char *receipt = "receipt",
                                           bool needsCompletion = true)
    {
        platform::PurchaseUpdate u;
        u.productId = "vip.monthly";
        u.purchaseId = purchase;
        u.status = status;
        u.verificationData = receipt;
        u.verificationSource = "app_store";
        u.needsCompletion = needsCompletion;
        u.errorText = "The card was declined.";
        return u;
    }

    // Returns when the whole batch has been handled, so the counts can be read directly
    // afterwards. Tests that need batches to overlap start the task themselves.
    void handle(QList<platform::PurchaseUpdate> batch)
    {
        runTask(purchases->handlePurchaseUpdates(nullptr, std::move(batch)));
    }

    // Reads the record back through the app's own reader, so the checks do not depend on its text
    // format.
    app::PendingTransactionMap pending()
    {
        app::StorePurchases::Services s = purchaseServices();
        return runTask(app::readPendingTransactions(s.pending));
    }

    std::shared_ptr<FakeInAppPurchase> store = std::make_shared<FakeInAppPurchase>();
    std::unique_ptr<app::StorePurchases> purchases;
    std::optional<QString> record;
    bool review = false;
    QStringList events;
    QVariantMap attribution;
    QStringList productErrors;
};

TEST_F(StorePurchasesTest, APlanLoadAsksTheStoreForItsProductsAndAttachesThem)
{
    loadWithProducts();
    EXPECT_EQ(store->asked, QStringList{"vip.monthly"});
    ASSERT_EQ(model->vipPlans().size(), 1);
    const app::Plan &vip = model->vipPlans().first();
    ASSERT_TRUE(vip.storeProduct);
    EXPECT_EQ(vip.storeProduct->name, "Title vip.monthly");
    // The plan's own 2999 is kept and the store's price is added beside it; this map is later sent
    // as the amount of the receipt.
    EXPECT_EQ(QJsonDocument::fromJson(vip.storeProduct->priceMapText.toUtf8()).object(),
              (QJsonObject{{"rmb", 2999}, {"usd", 499}}));
    EXPECT_EQ(model->storeProducts().value("vip.monthly").plan->pid, "201");

    // The reset drops the products from the first load, so the missing product below is a result
    // of the failed query.
    model->resetStoreModel();
    store->queryError = QStringLiteral("The store is offline.");
    loadWithProducts();
    EXPECT_EQ(productErrors, QStringList{"The store is offline."});
    EXPECT_FALSE(model->vipPlans().first().storeProduct) << "the plans load without products";
}

// The batch mixes four outcomes: t1 stays pending and is recorded, t2 is canceled and completed,
// t3 needs no completion and is left alone, and t4 is verified with the service and then
// completed.
TEST_F(StorePurchasesTest, AMixedBatchCountsEachUnfinishedTransactionOnceAndFinishesWhatItCan)
{
    loadWithProducts();
    handle({update(Status::Pending, "t1"), update(Status::Canceled, "t2"), update(Status::Restored, "t3", "r", false),
            update(Status::Purchased, "t4")});
    EXPECT_EQ(service.callCount("/api/v3/pay/iap"), 1u) << "only the purchase that needs completing is verified";
    const fake::FakeCall receipt = service.lastCallTo("/api/v3/pay/iap");
    EXPECT_EQ(receipt.fields.textOf("method"), "appstore");
    // The receipt carries both names: "pid" is the product in the platform store and "mappedPid"
    // the plan that was matched to it when the plans loaded.
    EXPECT_EQ(receipt.fields.textOf("pid"), "vip.monthly");
    EXPECT_EQ(receipt.fields.textOf("mappedPid"), "201");
    EXPECT_EQ(receipt.fields.textOf("bid"), "com.quenlark.macos");
    EXPECT_EQ(receipt.fields.textOf("amount"), R"({"rmb":2999,"usd":499})");

    QStringList completed;
    for (const platform::PurchaseUpdate &u : store->completed)
        completed.append(u.purchaseId);
    EXPECT_EQ(completed, (QStringList{"t2", "t4"}));
    EXPECT_EQ(purchases->unfinishedCount(), 1) << "the pending one";
    // A transaction's key is the product id followed directly by the purchase id, so "vip.monthly"
    // and "t1" give "vip.monthlyt1".
    EXPECT_EQ(pending().keys(), QStringList{"vip.monthlyt1"});
    EXPECT_EQ(events, QStringList{"payment_success"});
    EXPECT_EQ(attribution.value("af_content_id"), "vip.monthly");

    // The pending transaction delivered again, still pending: counted once, never below zero after it ends.
    handle({update(Status::Pending, "t1")});
    EXPECT_EQ(purchases->unfinishedCount(), 1);
    // The redelivery raises the attempt from 1 to 2 under the same key, while the number of
    // unfinished transactions stays at 1.
    EXPECT_EQ(pending().value("vip.monthlyt1").value("attempt"), 2);
    // The same cancellation comes twice in one batch. The first removes the key; the second finds
    // none and must not lower the count to -1.
    handle({update(Status::Canceled, "t1"), update(Status::Canceled, "t1")});
    EXPECT_EQ(purchases->unfinishedCount(), 0);
    EXPECT_FALSE(record.has_value()) << "the last key deletes the record";
}

// The attempts are counted in the record, across separate batches. Deliveries one and two send the
// receipt, keep the key and leave the transaction open in the store; the third sends it once more,
// then completes it and removes the key.
TEST_F(StorePurchasesTest, ARetryableRefusalIsGivenUpOnTheThirdDelivery)
{
    loadWithProducts();
    for (int delivery = 1; delivery <= 3; ++delivery) {
        handle({update(Status::Purchased, "t9", "retry:1")});
        EXPECT_EQ(service.callCount("/api/v3/pay/iap"), size_t(delivery));
        EXPECT_EQ(pending().contains("vip.monthlyt9"), delivery < 3) << delivery;
        EXPECT_EQ(store->completed.size(), delivery < 3 ? 0 : 1) << delivery;
    }
    EXPECT_EQ(purchases->unfinishedCount(), 0);
    EXPECT_TRUE(events.isEmpty()) << "a refused receipt is never a success";
    // After the last refusal the overlay must be gone too, or the user would be stuck behind a
    // purchase that has been given up.
    EXPECT_FALSE(purchases->overlayShowing());
}

TEST_F(StorePurchasesTest, ARefusalForGoodFinishesAtOnceAndAnEndedSessionStillEndsTheOverlay)
{
    loadWithProducts();
    // A final refusal is completed on its first delivery, as sending the same receipt again would
    // not change the answer.
    handle({update(Status::Purchased, "t5", "refuse:1")});
    EXPECT_EQ(store->completed.size(), 1);
    EXPECT_EQ(purchases->unfinishedCount(), 0);
    EXPECT_TRUE(events.isEmpty());

    // A receipt that meets an ended session hears no answer: the overlay goes, the transaction waits.
    handle({update(Status::Pending, "t6")});
    // The pending update puts the overlay up; this makes sure there is one to take down when the
    // session turns out to have ended.
    EXPECT_TRUE(purchases->overlayShowing());
    answer("/api/v3/pay/iap", {.reply = parsed(R"({"error": {"code": 401, "reason": "invalid token",
                                                              "message": "invalid token"}})")});
    handle({update(Status::Purchased, "t6")});
    EXPECT_FALSE(purchases->overlayShowing());
    // The transaction is not completed, so the store can deliver it again once the user has signed
    // in.
    EXPECT_EQ(purchases->unfinishedCount(), 1) << "delivered again later";
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(StorePurchasesTest, ReceiptsOfOneBatchGoOutOneAfterAnother)
{
    loadWithProducts();
    // Two purchases in one batch would collide if their receipts went out together, because a
    // payment already under way turns a second one away. Both have to be sent, completed and
    // logged.
    handle({update(Status::Purchased, "a"), update(Status::Purchased, "b")});
    EXPECT_EQ(service.callCount("/api/v3/pay/iap"), 2u) << "the second is not dropped as busy";
    EXPECT_EQ(store->completed.size(), 2);
    EXPECT_EQ(events, (QStringList{"payment_success", "payment_success"}));
    // Each success refreshes the user; the refreshes end before the service goes.
    spinUntil([&] { return service.callCount("/api/v3/user/get") == 2u; });
    // The condition is never true, so this simply runs the event loop for 200 ms and lets the last
    // answers be handled.
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
}

TEST_F(StorePurchasesTest, OnlyAUsableStoreTakesAPlanAwayFromTheNormalCheckout)
{
    loadWithProducts();
    const app::Plan vip = model->vipPlans().first();
    // Two levels of empty: the outer one means that the callback has not run, the inner one that
    // it ran with no plan. A plain optional could not tell these apart.
    std::optional<std::optional<app::Plan>> selected;
    const auto select = [&](std::optional<app::Plan> plan) { selected = plan; };

    // Where the store cannot be used the review switch changes nothing: the normal checkout takes it.
    store->available = false;
    review = true;
    EXPECT_FALSE(runTask(purchases->canUseStorePurchase()));
    purchases->selectPlanForStorePurchase(nullptr, vip, select);
    // Checked without running the event loop, so on this path the plan has to be handed back
    // before the call returns.
    ASSERT_TRUE(selected && *selected);
    EXPECT_EQ((*selected)->id, vip.id);
    EXPECT_TRUE(store->buys.isEmpty());

    store->available = true;
    ASSERT_TRUE(runTask(purchases->canUseStorePurchase()));
    // Cleared so that the plan handed back above cannot pass for an answer from the second call.
    selected.reset();
    purchases->selectPlanForStorePurchase(nullptr, vip, select);
    ASSERT_TRUE(spinUntil([&] { return !store->buys.isEmpty(); }));
    ASSERT_TRUE(selected);
    EXPECT_FALSE(*selected) << "bought through the store, nothing stays selected";
    // The store is given an MD5 hash as the user's name, so the text it was made from does not
    // leave the app.
    EXPECT_EQ(store->buys.first().applicationUserName, app::md5Hex(QStringLiteral("1001|")));
    EXPECT_TRUE(store->buys.first().consumable);

    // While a transaction is unfinished no other purchase starts; a refused start buys nothing.
    handle({update(Status::Pending, "p1")});
    // The pending p1 blocks this purchase, so the store still has the one buy from before.
    runTask(purchases->buyStoreProduct(nullptr, vip));
    EXPECT_EQ(store->buys.size(), 1);
    handle({update(Status::Canceled, "p1")});
    // With p1 canceled the next purchase may start again. The store itself now refuses, and the
    // overlay shown for the attempt has to be taken down.
    store->buyRefusal = QStringLiteral("Purchases are turned off.");
    runTask(purchases->buyStoreProduct(nullptr, vip));
    EXPECT_EQ(store->buys.size(), 1);
    EXPECT_FALSE(purchases->overlayShowing());
}

// The store redelivers while receipts are out: batches overlap, and each receipt still goes out on its own.
TEST_F(StorePurchasesTest, OverlappingBatchesSendTheirReceiptsOneAtATime)
{
    loadWithProducts();
    constexpr int kBatches = 20;
    for (int i = 0; i < kBatches; ++i) {
        // Each batch is started without waiting for the one before, and 2 ms of event loop let it
        // get under way. All twenty deliver the same transaction, as a store does that has not
        // seen it completed.
        app::detach(purchases->handlePurchaseUpdates(nullptr, {update(Status::Purchased, "t-1")}));
        spinUntil([] { return false; }, std::chrono::milliseconds(2));
    }
    // Twenty deliveries must give twenty receipts: a batch that meets another has to wait its turn
    // and not give up.
    ASSERT_TRUE(spinUntil([&] { return service.callCount("/api/v3/pay/iap") == size_t(kBatches); }))
        << "none dropped as a payment already in progress";
    EXPECT_TRUE(spinUntil([&] { return events.size() == kBatches; }));
    // Overlapping batches share one key, so the count must come back to exactly 0 and not keep a
    // remainder for each delivery.
    EXPECT_EQ(purchases->unfinishedCount(), 0);
}

}  // namespace
}  // namespace mirrow::test
