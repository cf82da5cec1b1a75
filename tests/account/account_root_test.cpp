// The account models as the running program keeps them: the root view's stores against the fake service.
#include "account_fixture.h"

#include "api/access/access_model.h"
#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "core/router/store_providers.h"
#include "platform/platform_registry.h"
#include "routing/routing_fakes.h"
#include "store/store_model.h"
#include "ui/root_app.h"
#include "ui/store/coupons/store_credit_redemption.h"

namespace mirrow::test {
namespace {

TEST_F(RootAccountTest, StartKeepsAccessesAndCheckInCountersCurrent)
{
    // The scenario is set before the start, because the start sets off the queries that it
    // answers. The demo scenario replaces the whole struct, so the counters have to be set after
    // it.
    editAccount([](fake::AccountScenario &s) {
        s = fake::demoAccountScenario();
        s.deviceCheckIns = 1;
        s.accountCheckIns = 1;
    });
    setScenario([](fake::SessionScenario &s) { s.replyToken = "tok-old"; });
    startWithStoredSession();
    app::AccessModel *accesses = store<app::AccessModel>();
    ASSERT_NE(accesses, nullptr);
    ASSERT_TRUE(spinUntil([&] { return accesses->enabledAccesses().size() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(accesses->disabledAccesses().front().orderId(), "O-1");
    app::UserModel *users = store<app::UserModel>();
    // The stored session is restored in the background, so the user is tested for presence before
    // its counter is read.
    EXPECT_TRUE(spinUntil([&] { return users->user() && users->user()->checkedInCount == 1; }))
        << "the session's change starts the check-in status query";
    EXPECT_EQ(users->user()->checkInLimit, 5);
}

TEST_F(RootAccountTest, RedemptionRefusalsAndSuccessEachReportOnce)
{
    // Just this one code can be redeemed, so "NOPE" below has to be refused by the service.
    editAccount([](fake::AccountScenario &s) { s.redeemableCodes = {"GIFT-2"}; });
    startWithStoredSession();
    app::UserModel *users = store<app::UserModel>();
    ASSERT_TRUE(spinUntil([&] { return users->isSignedIn(); }));
    app::StoreModel *shop = store<app::StoreModel>();

    QStringList events;
    // Each call gets fresh callbacks that write to the same list. The list shows order and number
    // at once: "done" comes before the outcome, and a doubled report would add an entry and break
    // the exact comparison.
    const auto callbacks = [&] {
        app::RedeemStoreCreditCallbacks c;
        c.onDone = [&] { events.append("done"); };
        c.onSuccess = [&](const QJsonObject &data) { events.append("success " + data.value("cardno").toString()); };
        c.onError = [&](std::exception_ptr e) { events.append("error: " + app::errorMessageOf(e).value_or("")); };
        return c;
    };
    // Taken right before the call, so the check compares with this count and does not depend on
    // what the start has sent.
    const size_t redeemCalls = service.callCount("/api/v3/store_credit/redeem");
    runTask(app::redeemStoreCredit(*shop, "", callbacks()));
    EXPECT_EQ(events, (QStringList{"done", "error: " + app::translate("redemption_code_required")}));
    EXPECT_EQ(service.callCount("/api/v3/store_credit/redeem"), redeemCalls) << "an empty code sends nothing";

    events.clear();
    runTask(app::redeemStoreCredit(*shop, "NOPE", callbacks()));
    EXPECT_EQ(events, (QStringList{"done", "error: " + app::translate("redemption_code_invalid")}));

    // The card goes through; the status refresh after it is refused, which is the session's matter alone.
    setScenario([](fake::SessionScenario &s) { s.answer = fake::SessionScenario::Answer::Refused; });
    events.clear();
    runTask(app::redeemStoreCredit(*shop, "GIFT-2", callbacks()));
    // If the refused refresh reached these callbacks, an error entry would follow or replace the
    // success and the lists would differ.
    EXPECT_EQ(events, (QStringList{"done", "success GIFT-2"}));
}

}  // namespace
}  // namespace mirrow::test
