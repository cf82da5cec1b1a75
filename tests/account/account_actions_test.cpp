// The account models and actions against the fake service: accesses, vouchers, check-in, plan switch and
// the points programme.
#include "account_fixture.h"

#include <QElapsedTimer>

#include "api/access/access_model.h"
#include "api/account/account_actions.h"
#include "api/account/check_in.h"
#include "api/account/points_actions.h"
#include "api/account/vouchers.h"
#include "api/api_exception.h"
#include "core/values/server_values.h"
#include "core/i18n/locale_model.h"
#include "core/message_error.h"
#include "store/store_model.h"
#include "ui/store/coupons/store_credit_redemption.h"
#include "ui/web/bookmarks_model.h"

namespace mirrow::test {
namespace {

using Answer = fake::SessionScenario::Answer;

using ActionLog = FlowLog;

// Goes through the app's own server time parser, so a row's start time is read by the rules the
// app uses. The result is optional, and a caller has to allow for text that gives no time.
std::optional<QDateTime> serverTime(const char *text) { return app::parseServerTime(QString::fromLatin1(text)); }

// Keeps the order of the list, so one comparison with a row checks at once which orders are there,
// how they are sorted and that none is listed twice.
QStringList orderIds(const QList<app::Access> &accesses)
{
    QStringList ids;
    for (const app::Access &access : accesses)
        ids.append(access.orderId());
    return ids;
}

// One reply of the service and the state expected after it. The accesses stand in the order the
// service lists them, while enabled and disabled are compared in the order the model must give
// them.
struct AccessRow {
    const char *name;
    std::vector<fake::Json> accesses;
    const char *init;  // the account's start; "" for none
    QStringList enabled;
    QStringList disabled;
    // The two flags start true; a refresh that decides nothing leaves them so.
    bool isNew;
    bool neverPurchased;
    const char *currentOrder;  // "" when the session's order is not listed
};

// Traced examples: in the second row B (March) comes before A (January), D has no date and goes
// last, and C is disabled and so listed apart. An order 1.5 seconds after the account's start
// still counts as new, one 2 seconds after does not, and a second order rules it out even when
// disabled. The never-purchased flag falls only for the enabled order given 3000; the 100 on
// unpaid orders and the 0 on enabled ones leave it true.
const AccessRow kAccessRows[] = {
    {"onlyPayingAndTimeout",
     {order("O1", "paying", "2024-05-01 10:00:00", 100), order("O2", "timeout", "2024-05-01 10:00:00", 100)},
     "2024-05-01 10:00:00", {}, {}, true, true, ""},
    {"sortedNewestFirstUnpaidLast",
     {order("A", "enable", "2024-01-01 00:00:00"), order("B", "enable", "2024-03-01 00:00:00"),
      order("C", "disable", "2024-02-01 00:00:00"), order("D", "enable", "")},
     "", {"B", "A", "D"}, {"C"}, false, true, ""},
    {"oneOrderPaidWithinASecondIsNew",
     {order("O1", "enable", "2024-05-01 10:00:01.500", 3000, 2)}, "2024-05-01 10:00:00", {"O1"}, {}, true, false, "O1"},
    {"aSecondOrderIsNotNew",
     {order("O1", "enable", "2024-05-01 10:00:01", 0), order("O9", "disable", "2024-04-01 10:00:00", 0)},
     "2024-05-01 10:00:00", {"O1"}, {"O9"}, false, true, "O1"},
    {"paidTwoSecondsLaterIsNotNew",
     {order("O1", "enable", "2024-05-01 10:00:02", 0)}, "2024-05-01 10:00:00", {"O1"}, {}, false, true, "O1"},
};

// Joins the signed-in account fixture with one row, so every row runs as a test of its own with a
// newly built fixture.
class AccessRefresh : public AccountTest, public ::testing::WithParamInterface<AccessRow> {};

TEST_P(AccessRefresh, SplitsSortsAndDecidesThePurchaseFlags)
{
    const AccessRow &row = GetParam();
    editAccount([&](fake::AccountScenario &s) { s.accesses = row.accesses; });
    app::User user = signedInUser();
    // The session's order is matched by this id. Rows without an O1 expect no current access, and
    // so does the row whose O1 is merely "paying".
    user.oid = "O1";
    // An empty text is not parsed; the user then keeps the start that signedInUser() gave it.
    if (*row.init)
        user.init = serverTime(row.init);
    auto model = signedInModel(user);
    // Both flags are set before the refresh, so a false afterwards can only come from the refresh
    // itself.
    model->setIsNewUser(true);
    model->setUserNeverPurchased(true);
    // The access model gets the user model through a callback instead of holding it. The lambda
    // refers to the local variable, which is declared first and therefore outlives the access
    // model.
    app::AccessModel accesses(api, [&] { return model.get(); });
    int notifications = 0;
    QObject::connect(&accesses, &app::Listenable::changed, [&] { ++notifications; });

    runTask(accesses.refreshAccesses(QStringLiteral("tok-old")));

    EXPECT_EQ(orderIds(accesses.enabledAccesses()), row.enabled);
    EXPECT_EQ(orderIds(accesses.disabledAccesses()), row.disabled);
    EXPECT_EQ(model->isNewUser(), row.isNew);
    EXPECT_EQ(model->userNeverPurchased(), row.neverPurchased);
    EXPECT_EQ(model->user()->currentAccess ? model->user()->currentAccess->orderId() : QString(), row.currentOrder);
    EXPECT_FALSE(accesses.refreshing());
    // One refresh may change two lists, both flags and the current order, yet listeners of the
    // access model hear of it a single time.
    EXPECT_EQ(notifications, 1);
}

// The last argument makes the name of each case. googletest accepts only unique names of letters,
// digits and underscores, so a new row needs a name that fits.
INSTANTIATE_TEST_SUITE_P(Replies, AccessRefresh, ::testing::ValuesIn(kAccessRows), rowName<AccessRow>);

TEST_F(AccountTest, FailedAccessRefreshKeepsTheListsThePagesShow)
{
    editAccount([](fake::AccountScenario &s) {
        s.accesses = {order("A", "enable", "2024-01-01 00:00:00"), order("B", "disable", "2024-02-01 00:00:00")};
    });
    auto model = signedInModel();
    // The callback below captures this pointer by reference, which lets the test take the user
    // model away later while the access model stays the same.
    app::UserModel *lookedUp = model.get();
    app::AccessModel accesses(api, [&] { return lookedUp; });
    runTask(accesses.refreshAccesses(QStringLiteral("tok-old")));
    // Stops the test if the first refresh filled nothing, because the checks that follow are about
    // lists that were there and are kept.
    ASSERT_EQ(accesses.enabledAccesses().size(), 1);

    // Only the access path is made to answer 500, and it goes on doing so until clearScenarios()
    // is called.
    fake::HttpScenario broken;
    broken.errorStatus = 500;
    broken.errorBody = "{}";
    service.setScenario("/api/v3/user/access/get", broken);
    // Connected after the first refresh, so the count covers the failing one alone.
    int notifications = 0;
    QObject::connect(&accesses, &app::Listenable::changed, [&] { ++notifications; });
    runTask(accesses.refreshAccesses(QStringLiteral("tok-old")));
    EXPECT_EQ(orderIds(accesses.enabledAccesses()), QStringList{"A"});
    EXPECT_EQ(orderIds(accesses.disabledAccesses()), QStringList{"B"});
    EXPECT_EQ(notifications, 1) << "the failure is reported to the listeners";

    // The service answers normally again before the user model is taken away, so the missing model
    // is the one thing that can stop this refresh.
    service.clearScenarios();
    lookedUp = nullptr;
    runTask(accesses.refreshAccesses(QStringLiteral("tok-old")));
    EXPECT_EQ(orderIds(accesses.enabledAccesses()), QStringList{"A"}) << "no user model: the lists stay too";
    EXPECT_FALSE(accesses.refreshing()) << "a failed refresh lets the next one run";
}

TEST_F(AccountTest, OrderLookupSendsTheUpgradeFieldOnlyWhenAskedAndFailsQuietly)
{
    editAccount([](fake::AccountScenario &s) {
        s.accesses = {order("O1", "paying", "")};
        s.upgrades["O1"] = order("U1", "paying", "");
    });
    auto model = signedInModel();
    app::AccessModel accesses(api, [&] { return model.get(); });
    int notifications = 0;
    QObject::connect(&accesses, &app::Listenable::changed, [&] { ++notifications; });

    // The result is a map: "order" holds the order asked for, and "upgrade" joins it when the
    // third argument is true and the service knows an upgrade.
    const auto plain = runTask(accesses.fetchOrderAccess("O1", QStringLiteral("tok-old")));
    EXPECT_EQ(plain.keys(), QStringList{"order"});
    // Without the flag the field is missing altogether, not sent as false. The last call has to be
    // read before the next lookup adds another one.
    EXPECT_EQ(service.calls().back().fields.find("include_upgrade_access"), nullptr);

    const auto upgraded = runTask(accesses.fetchOrderAccess("O1", QStringLiteral("tok-old"), true));
    EXPECT_EQ(upgraded.value("upgrade").orderId(), "U1");
    EXPECT_EQ(service.calls().back().fields.textOf("include_upgrade_access"), "true");

    // The service has no order O404. The lookup must end with an empty map, since an exception
    // would leave runTask and fail the test.
    EXPECT_TRUE(runTask(accesses.fetchOrderAccess("O404", QStringLiteral("tok-old"))).isEmpty());
    EXPECT_EQ(notifications, 0) << "an order lookup never notifies";
    EXPECT_TRUE(accesses.enabledAccesses().isEmpty()) << "nor touches the lists";
}

TEST_F(AccountTest, StoreCreditsPutRedeemableCardsFirstAndReportOncePerCall)
{
    // The states are "used", "enable" and empty, and the numbers come out as 2, 1, 3: the enabled
    // card moves to the front and the other two keep the order of the reply.
    editAccount([](fake::AccountScenario &s) {
        s.credits = {fake::Json::object({{"number", fake::Json::string("1")}, {"state", fake::Json::string("used")}}),
                     fake::Json::object({{"number", fake::Json::string("2")}, {"state", fake::Json::string("enable")}}),
                     fake::Json::object({{"number", fake::Json::string("3")}, {"state", fake::Json::string("")}})};
    });
    auto model = signedInModel();
    int done = 0;
    app::RefreshStoreCreditsOptions options;
    // The two calls below follow each other directly, far inside these 60 seconds, so the second
    // one finds cards that are young enough.
    options.maxAge = std::chrono::seconds(60);
    // The callback belongs to the call and not to the request: one request is made, but the
    // counter reaches two.
    options.onDone = [&] { ++done; };
    runTask(app::refreshStoreCredits(*model, options));
    runTask(app::refreshStoreCredits(*model, options));

    EXPECT_EQ(service.callCount("/api/v3/store_credit/get"), 1u) << "the second call within a minute uses the cards";
    EXPECT_EQ(done, 2) << "every call hears that it ended";
    QStringList numbers;
    for (const app::StoreCredit &credit : model->storeCredits())
        numbers.append(credit.number);
    EXPECT_EQ(numbers, (QStringList{"2", "1", "3"}));
}

TEST_F(AccountTest, CouponsFillBothListsAndAFailureKeepsThem)
{
    editAccount([](fake::AccountScenario &s) {
        s.unusedCoupons = {fake::Json::object({{"code", fake::Json::string("NEW")}})};
        s.usedCoupons = {fake::Json::object({{"code", fake::Json::string("OLD")}})};
    });
    auto model = signedInModel();
    runTask(app::refreshCoupons(*model));
    ASSERT_EQ(model->unusedCoupons().size(), 1);
    // value(0) gives a default coupon when the list is empty, so a missing coupon fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(model->usedCoupons().value(0).code, "OLD");

    fake::HttpScenario broken;
    // The reply is readable JSON with status "ok", but one list is a string and the other is
    // absent. This tests the reading of the members, not the handling of a failed request.
    broken.rawBody = R"({"data": {"status": "ok", "unused_coupons": "oops"}})";
    service.setScenario("/api/v3/user/coupon/get", broken);
    runTask(app::refreshCoupons(*model));
    EXPECT_EQ(model->unusedCoupons().value(0).code, "NEW") << "a member that is no list keeps the old coupons";
    // The in-flight mark has to be gone after an unusable reply too, not just after a good one.
    EXPECT_FALSE(api->marks().isInFlight("user_coupons"));
}

// One status object and what it must leave behind. An empty count or limit means that the user's
// field stays unset, which is different from zero.
struct CheckInRow {
    const char *name;
    QJsonObject data;
    std::optional<int> count;
    std::optional<int> limit;
    bool refetchMoves;
};

// In the first row the counts 2 and 3 give 3, with a limit of 5. Without a limit no counter is
// taken, yet the refetch time still moves, so the two parts are decided separately. The text "2"
// spoils the counters although 3 and 5 are integers. With a time in year one the counters 0 and 4
// are taken and the refetch time stays.
const CheckInRow kCheckInRows[] = {
    {"largerOfTheCounts",
     {{"current_device_checkin_count", 2}, {"current_user_checkin_count", 3}, {"total_checkin_limit", 5},
      {"status_refetch_time", "2030-01-01 00:00:00"}},
     3, 5, true},
    {"missingLimitChangesNoCounter",
     {{"current_device_checkin_count", 2}, {"current_user_checkin_count", 3}, {"status_refetch_time", "2030-01-01 00:00:00"}},
     std::nullopt, std::nullopt, true},
    {"countThatIsNoInteger",
     {{"current_device_checkin_count", "2"}, {"current_user_checkin_count", 3}, {"total_checkin_limit", 5}},
     std::nullopt, std::nullopt, false},
    {"yearOneKeepsTheRefetchTime",
     {{"current_device_checkin_count", 0}, {"current_user_checkin_count", 0}, {"total_checkin_limit", 4},
      {"status_refetch_time", "0001-01-01 00:00:00"}},
     0, 4, false},
    {"unreadableRefetchTime", {{"status_refetch_time", "soon"}}, std::nullopt, std::nullopt, false},
};

class CheckInStatus : public AccountTest, public ::testing::WithParamInterface<CheckInRow> {};

TEST_P(CheckInStatus, TakesCountersOnlyWhenAllAreIntegers)
{
    const CheckInRow &row = GetParam();
    auto model = signedInModel();
    // A marker that differs from every time in the rows, so any change to the refetch time can be
    // seen.
    const QDateTime before = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    app::nextCheckInRefetchTime() = before;
    // The object is handed over directly, with no request, so only the reading of the fields is
    // under test.
    app::applyCheckInStatus(*model, row.data);
    EXPECT_EQ(model->user()->checkedInCount, row.count);
    EXPECT_EQ(model->user()->checkInLimit, row.limit);
    EXPECT_EQ(app::nextCheckInRefetchTime() != before, row.refetchMoves);
    // The refetch time lives outside the model and would outlast this test. Without the reset, the
    // marker or the 2030 time could reach the next check-in test in the same process.
    app::nextCheckInRefetchTime().reset();
}

INSTANTIATE_TEST_SUITE_P(Replies, CheckInStatus, ::testing::ValuesIn(kCheckInRows), rowName<CheckInRow>);

TEST_F(AccountTest, CheckInStatusAsksAtMostOnceASecondAndAgainAfterAFailure)
{
    // The device has 1 check-in and the account 2, so the larger number, 2, is the count expected
    // below.
    editAccount([](fake::AccountScenario &s) {
        s.deviceCheckIns = 1;
        s.accountCheckIns = 2;
    });
    auto model = signedInModel();
    const std::string path = "/api/v3/user/checkin";
    fake::HttpScenario broken;
    broken.errorStatus = 500;
    broken.errorBody = "{}";
    service.setScenario(path, broken);
    runTask(app::refreshCheckInStatus(*model));
    EXPECT_EQ(service.callCount(path), 1u);
    // The field is an optional, so this checks that no count was set at all; a stored zero would
    // fail here.
    EXPECT_FALSE(model->user()->checkedInCount) << "a failed query changes nothing";

    service.clearScenarios();
    runTask(app::refreshCheckInStatus(*model));
    runTask(app::refreshCheckInStatus(*model));
    // The failed query and the first good one make two calls. The failure must not start the
    // one-second pause, or the second query would have been held back as well.
    EXPECT_EQ(service.callCount(path), 2u) << "after a failure the next call asks; within a second, no more";
    EXPECT_EQ(model->user()->checkedInCount, 2);
    EXPECT_EQ(model->user()->checkInLimit, 5);
    // The call is kept as a copy because skip points into its fields and is used after this line.
    const fake::FakeCall last = service.calls().back();
    const fake::Json *skip = last.fields.find("skip_checkin");
    ASSERT_NE(skip, nullptr);
    // The field may arrive as a JSON boolean or as text, and either form has to mean true.
    EXPECT_TRUE(skip->type() == fake::Json::Type::Bool ? skip->asBool() : skip->text() == "true");
}

TEST_F(AccountTest, CheckInReportsItsOwnOutcomeOnceAndARefusalCarriesItsDetails)
{
    // With a limit of 1 the first check-in uses up the allowance, and the second one below is
    // refused.
    editAccount([](fake::AccountScenario &s) { s.checkInLimit = 1; });
    auto model = signedInModel();
    // The status refresh after the check-in fails: the check-in itself still counted.
    setScenario([](fake::SessionScenario &s) { s.answer = Answer::Refused; });
    ActionLog log;
    // record() turns the outcome of a task into log entries, "success" or "error: " with the
    // message. Comparing the whole list also shows that nothing was reported twice.
    runTask(log.record(app::checkIn(*model)));
    EXPECT_EQ(log.events, (QStringList{"success"}));

    // The log keeps just the message, so the second call is caught by hand to get at the other
    // fields of the refusal.
    std::optional<QJsonObject> refusal;
    try {
        runTask(app::checkIn(*model));
    } catch (const app::ApiException &api) {
        // The details are copied out because the exception ends with its handler. If nothing was
        // thrown the optional stays empty and the assertion below stops the test.
        refusal = api.error();
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->value("reason").toString(), "check-in limit reached");
    EXPECT_EQ(refusal->value("error_key").toString(), "checkin_limit_reached");
    EXPECT_TRUE(refusal->contains("next_available_checkin_time"));
}

TEST_F(AccountTest, PlanSwitchRefusalKeepsTheSessionAndOutOfTrafficStillInstalls)
{
    editAccount([](fake::AccountScenario &s) {
        // O2 is the order that both switches ask for; the reason set next to it decides how the
        // service answers.
        s.accesses = {order("O2", "enable", "2024-01-01 00:00:00")};
        s.planSwitchReason = "plan locked";
    });
    auto model = signedInModel();
    ActionLog log;
    runTask(log.record(app::switchPlan(*model, "O2")));
    EXPECT_EQ(log.events, QStringList{"error: plan locked"});
    EXPECT_EQ(model->user()->token, "tok-old");
    EXPECT_TRUE(model->isSignedIn()) << "a refusal installs no broken session";

    // The same field now leads to the opposite result: "plan locked" was an error, while "not
    // flow" comes with a session that is installed and keeps the reason in its data.
    editAccount([](fake::AccountScenario &s) { s.planSwitchReason = "not flow"; });
    log.events.clear();
    // The tunnel has to be up beforehand, so that turning it off is something the switch really
    // has to do.
    neighbours.tunnelUp = true;
    runTask(log.record(app::switchPlan(*model, "O2")));
    EXPECT_EQ(log.events, QStringList{"success"});
    EXPECT_EQ(model->user()->data.value("reason").toString(), "not flow");
    // Turning off the tunnel may finish after the switch itself has reported success, so the test
    // waits for it instead of checking once.
    EXPECT_TRUE(spinUntil([&] { return neighbours.turnOffs == 1; }));
    EXPECT_TRUE(storedRecord());
}

TEST_F(AccountTest, SmallRequestsSendOnlyTheFieldsTheyHave)
{
    auto model = signedInModel();
    EXPECT_EQ(runTask(app::fetchContacts(*model)), QStringList{"demo"});

    ActionLog sent;
    // The last two members are not given, so redeem_code and qr_link must be missing from the
    // request. Changing the agent info works differently: there a value not given goes out as
    // null.
    app::EmailPoster poster{"ann@example.com", "Hello", "gift", "Bob", std::nullopt, std::nullopt};
    runTask(sent.record(app::sendEmailPoster(*model, poster)));
    EXPECT_EQ(sent.events, QStringList{"success"});
    const fake::FakeCall call = service.calls().back();
    EXPECT_EQ(call.fields.find("redeem_code"), nullptr);
    EXPECT_EQ(call.fields.find("qr_link"), nullptr);
    EXPECT_EQ(call.fields.textOf("pass_type"), "gift");

    // A success without a logo must give an empty text and not an exception.
    editAccount([](fake::AccountScenario &s) { s.webLogoBase64.clear(); });
    EXPECT_EQ(runTask(app::fetchWebLogo(*api, "https://example.com")), "");
}

// The logo lookup over the socket answers per site as the service's table says: a logo at once, one that
// comes only after the app stopped waiting for it, success without a logo, a refusal; a site the table does
// not list gets the common logo.
TEST_F(AccountTest, TheLogoLookupAnswersEachSiteAsTheServiceTableSays)
{
    using Kind = fake::WebLogoAnswer::Kind;
    editAccount([](fake::AccountScenario &s) {
        s.webLogoBase64 = "Y29tbW9u";
        s.webLogos = {{"fast.example.com", {Kind::Fast, "ZmFzdA=="}},
                      {"late.example.com", {Kind::Late, "bGF0ZQ=="}},
                      {"empty.example.com", {Kind::Empty, {}}},
                      {"failing.example.com", {Kind::Failing, {}, "logo not found"}}};
    });
    // The limit is read from a default BookmarkStore, so the test follows the app's value when
    // that changes.
    const std::chrono::milliseconds appLimit = app::BookmarkStore{}.logoLimit;
    struct Case {
        const char *site;
        // Either the logo text as returned or "error: " with the message, so a single comparison
        // covers both success and refusal.
        const char *outcome;
        bool late;
    };
    const Case cases[] = {
        {"fast.example.com", "ZmFzdA==", false},
        {"late.example.com", "bGF0ZQ==", true},
        {"empty.example.com", "", false},
        {"failing.example.com", "error: logo not found", false},
        {"other.example.com", "Y29tbW9u", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.site);
        // A new clock for every site; the wait for the late one must not count against those after
        // it.
        QElapsedTimer clock;
        clock.start();
        QString outcome;
        try {
            // The lookup itself does not stop at the app's limit: for the late site it still
            // returns the logo, only after that time has passed.
            outcome = runTask(app::fetchWebLogo(*api, QString::fromLatin1(c.site)));
        } catch (const app::MessageException &refusal) {
            outcome = QStringLiteral("error: ") + QString::fromUtf8(refusal.what());
        }
        // Read after the handler, so the time of a refused lookup is measured too.
        const auto took = std::chrono::milliseconds(clock.elapsed());
        EXPECT_EQ(outcome, QString::fromLatin1(c.outcome));
        EXPECT_EQ(service.calls().back().fields.textOf("url"), c.site);
        if (c.late)
            EXPECT_GT(took, appLimit) << "a late logo must miss the app's wait";
        else
            EXPECT_LT(took, appLimit) << "only the late site is held back";
    }
}

TEST_F(AccountTest, RedeemingPointsReportsTheRedemptionOnceWhateverTheStatusRefreshDoes)
{
    auto model = signedInModel();
    // Every status refresh is refused from here on, so a redemption that reports success cannot
    // owe it to the refresh.
    setScenario([](fake::SessionScenario &s) {
        s.answer = Answer::Refused;
        s.score = 500;
    });
    ActionLog log;
    runTask(log.record(app::redeemPoints(*model, "vip-month", "plan")));
    EXPECT_EQ(log.events, (QStringList{"success"}));
    EXPECT_EQ(service.callCount("/api/v3/user/get"), 1u) << "plan time comes with the refreshed status";

    // Cleared before each call so that every comparison covers one redemption. The call count of
    // the service is not cleared: it stays at 1 because the store credit adds nothing to it.
    log.events.clear();
    runTask(log.record(app::redeemPoints(*model, "vip-month", "store_credit")));
    EXPECT_EQ(log.events, (QStringList{"success"}));
    EXPECT_EQ(service.callCount("/api/v3/user/get"), 1u) << "a store credit refreshes no status";

    log.events.clear();
    // An unknown method ends in one error entry, without a success before it.
    runTask(log.record(app::redeemPoints(*model, "vip-month", "gold")));
    EXPECT_EQ(log.events, (QStringList{"error: invalid redeem method"}));
}

TEST_F(AccountTest, WithdrawalReportsOnceAndARefusalRefreshesNothing)
{
    editAccount([](fake::AccountScenario &s) {
        s.agent = fake::Json::object({{"id", fake::Json::number(7)}, {"status", fake::Json::string("active")}});
        // The service sends points and money as text; the amount checked below is the number 10,
        // read from "10".
        s.withdrawalOptions = {fake::Json::object(
            {{"id", fake::Json::string("w1")}, {"points", fake::Json::string("100")}, {"rmb", fake::Json::string("10")}})};
    });
    auto model = signedInModel();
    runTask(app::refreshWithdrawalOptions(*model, std::nullopt));
    ASSERT_EQ(model->withdrawalOptions().size(), 1);
    EXPECT_EQ(model->withdrawalOptions().front().amount, 10);

    // Set only after the options have been loaded, so the refusal touches nothing but the
    // withdrawals below.
    setScenario([](fake::SessionScenario &s) { s.answer = Answer::Refused; });
    ActionLog log;
    runTask(log.record(app::withdrawUsdt(*model, "w1")));
    EXPECT_EQ(log.events, (QStringList{"success"})) << "a failed balance refresh is not a failed withdrawal";

    log.events.clear();
    // Counted after the successful withdrawal, which asks for the status itself. The refused one
    // must leave the number as it is.
    const size_t statusCalls = service.callCount("/api/v3/user/get");
    runTask(log.record(app::withdrawUsdt(*model, "w9")));
    EXPECT_EQ(log.events, (QStringList{"error: invalid option"}));
    EXPECT_EQ(service.callCount("/api/v3/user/get"), statusCalls);
}

TEST_F(AccountTest, AgentProgrammeStatusApplicationAndUpdate)
{
    auto model = signedInModel();
    // The check inside the callback would pass unnoticed if the callback never ran, so this flag
    // proves that it did.
    bool answered = false;
    runTask(app::refreshAgentStatus(*model, std::nullopt, [&](const std::optional<app::AgentInfo> &agent) {
        answered = true;
        EXPECT_FALSE(agent);
    }));
    EXPECT_TRUE(answered) << "\"not active agent\" is an answer, not an error";

    ActionLog log;
    // The application returns the agent info and also puts it into the model, where the uid is
    // read below.
    const std::optional<app::AgentInfo> installed = runTask(app::applyForAgent(*model));
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->status, "in_review");
    EXPECT_EQ(model->agentInfo()->uid, "1001");

    log.events.clear();
    // The short address is sent to the service all the same, as the last call shows, and the user
    // gets the app's translated text for the refusal.
    runTask(log.record(app::updateAgentInfo(*model, QStringLiteral("a@example.com"), QStringLiteral("short"))));
    EXPECT_EQ(log.events, (QStringList{"error: " + app::translate("invalid_withdrawal_info_msg")}));
    const fake::FakeCall update = service.calls().back();
    EXPECT_EQ(update.fields.textOf("usdt_wallet_address"), "short");

    log.events.clear();
    runTask(log.record(app::updateAgentInfo(*model, std::nullopt, QStringLiteral("T1234567890"))));
    EXPECT_EQ(log.events, (QStringList{"success"}));
    // find() gives a null pointer for a field that is missing, so this must hold before the next
    // line can ask whether the field's value is null.
    ASSERT_NE(service.calls().back().fields.find("email"), nullptr);
    EXPECT_TRUE(service.calls().back().fields.find("email")->isNull()) << "a value not given is sent as null";
    EXPECT_EQ(model->agentInfo()->usdt_wallet_address, "T1234567890");
}

TEST_F(AccountTest, RedemptionWithoutAViewTreeSendsNothingYetEnds)
{
    // The shop is built from empty services, so there is no view tree in which a redemption could
    // show anything.
    app::StoreModel shop(app::StoreModel::Services{});
    QStringList events;
    app::RedeemStoreCreditCallbacks callbacks;
    // The end must be reported even though no request is made; a caller waiting for onDone would
    // otherwise wait for good. onError stays silent.
    callbacks.onDone = [&] { events.append("done"); };
    callbacks.onError = [&](std::exception_ptr) { events.append("error"); };
    runTask(app::redeemStoreCredit(shop, "GIFT-2", callbacks));
    EXPECT_EQ(events, QStringList{"done"});
    EXPECT_EQ(service.callCount("/api/v3/store_credit/redeem"), 0u);
}

TEST_F(AccountTest, PointsHistoryFetchesOnEveryCall)
{
    editAccount([](fake::AccountScenario &s) {
        // The first entry has no date and the second has one, so the model must turn the order of
        // the reply round.
        s.pointsHistory = {fake::Json::object({{"type", fake::Json::string("referral")}}),
                           fake::Json::object({{"type", fake::Json::string("redeem")},
                                               {"created", fake::Json::string("2024-05-01 00:00:00")}})};
    });
    auto model = signedInModel();
    runTask(app::refreshPointsHistory(*model));
    runTask(app::refreshPointsHistory(*model));
    // Unlike the store credits, the history has no age limit: two calls in a row make two
    // requests.
    EXPECT_EQ(service.callCount("/api/v3/user/points_history"), 2u);
    ASSERT_EQ(model->pointsHistory().size(), 2);
    // The type "redeem" reaches the pages as the activity "history_redeem".
    EXPECT_EQ(model->pointsHistory().front().value("activity").toString(), "history_redeem") << "dated first";
}

}  // namespace
}  // namespace mirrow::test
