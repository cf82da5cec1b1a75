// Following a pending order on a clock the test turns, and the steps a pay reply leads to.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "engine/async/async_result.h"
#include "support/case_names.h"
#include "ui/store/payment/checkout_reply.h"
#include "ui/store/payment/pending_payment.h"

namespace mirrow::test {
namespace {

// The clock's start in milliseconds. Every deadline is counted from it: without an expiry the
// order has five minutes, so it ends at kStart + 300000.
constexpr qint64 kStart = 1'700'000'000'000;

// An order as the service would send it, differing only in its state. The amount is JSON inside a
// string and counts hundredths: 4999 is later reported as a revenue of 49.99.
app::Access orderIn(const QString &state)
{
    return app::accessFromJson(QJsonObject{{"oid", "O-1"}, {"state", state}, {"pid", "101"}, {"type", "vip"},
                                           {"name", "Monthly"}, {"payamount", R"({"rmb": 4999})"}});
}

// An order poller on a clock the test sets; each query is recorded with the whole seconds left and
// answered from `answer`, at once or once `gate` opens.
struct PollingRig {
    // The poller's callbacks hold a pointer to this rig, so the rig must stay where it was built.
    // The clock, the answer and the lists are declared before polling and exist by the time it is
    // constructed; the spy comes after it and is destroyed first.
    explicit PollingRig(QVariantMap parameters = {{"payment", QVariantMap{{"oid", "O-1"}}}})
        : polling(app::initPaymentPendingPage(parameters, kStart), services())
    {
        spy = std::make_unique<QSignalSpy>(&polling, &app::OrderPolling::finished);
    }

    app::OrderPolling::Services services()
    {
        app::OrderPolling::Services s;
        s.now = [this] { return now; };
        s.fetchOrder = [this](QString oid) -> QCoro::Task<QMap<QString, app::Access>> {
            // Recorded before the gate is awaited, so a query counts as asked even while its
            // answer is held back.
            queries.append(polling.remainingMs() / 1000);
            queriedOids.append(oid);
            if (gate)
                co_await *gate;
            // Without an answer the reply is an empty map, as if the service did not know the
            // order; the poller goes on waiting.
            if (!answer)
                co_return {};
            co_return QMap<QString, app::Access>{{"order", *answer}};
        };
        s.refreshAfterPayment = [this] { ++refreshes; };
        s.logEvent = [this](QString event, QVariantMap) { events.append(event); };
        s.logAttribution = [this](QVariantMap params) { attribution = params; };
        return s;
    }

    // Runs the ticks of the seconds up to `second` after the start.
    void tickUntil(int second)
    {
        // The count is kept between calls, so tickUntil(300) followed by tickUntil(301) runs just
        // one more tick. The loop also stops as soon as the polling has ended.
        for (; ticked < second && !polling.ended(); ) {
            ++ticked;
            // The clock moves before the tick, so the tick already sees the new second.
            now = kStart + qint64(ticked) * 1000;
            polling.tick();
        }
    }

    // Empty until the poller has finished; afterwards the map sent with the last finished signal.
    QVariantMap result() const { return spy->isEmpty() ? QVariantMap() : spy->last().at(0).toMap(); }

    qint64 now = kStart;
    int ticked = 0;
    std::optional<app::Access> answer;
    std::shared_ptr<AsyncEvent> gate;
    QList<qint64> queries;
    QStringList queriedOids;
    QStringList events;
    int refreshes = 0;
    QVariantMap attribution;
    app::OrderPolling polling;
    std::unique_ptr<QSignalSpy> spy;
};

TEST(OrderPolling, AsksEveryFiveSecondsAndLetsTheLastAnswerAtTheDeadlineDecide)
{
    PollingRig rig;
    rig.answer = orderIn("paying");
    rig.tickUntil(300);
    // One query in every five of the 300 seconds makes 60. The first runs at second 5 with 295
    // left and the last at second 300 with 0 left, which is not yet past the deadline.
    ASSERT_EQ(rig.queries.size(), 60);
    EXPECT_EQ(rig.queries.front(), 295) << "the first query waits for 295 whole seconds left";
    EXPECT_EQ(rig.queries.at(1), 290);
    EXPECT_EQ(rig.queries.back(), 0);
    EXPECT_TRUE(rig.spy->isEmpty()) << "a paying order keeps the page waiting";

    // Past the deadline one more query runs: money that arrived in the last seconds still counts.
    rig.answer = orderIn("enable");
    rig.tickUntil(301);
    EXPECT_EQ(rig.queries.size(), 61);
    EXPECT_EQ(rig.result().value("status"), "success");
    EXPECT_FALSE(rig.polling.running());
}

TEST(OrderPolling, TheDeadlineWithoutPaymentShowsNotReceivedAndPendingForAnUpgrade)
{
    struct Row {
        QVariantMap parameters;
        QVariant status;
    };
    // The rig gets no answer, so each query comes back empty and only the deadline can end the
    // page. An order that upgrades another, told by fromOid, reports "pending"; a plain one
    // carries no status.
    const Row rows[] = {
        {{{"payment", QVariantMap{{"oid", "O-1"}}}}, QVariant()},
        {{{"payment", QVariantMap{{"oid", "O-1"}}}, {"fromOid", "O-0"}}, "pending"},
    };
    for (const Row &row : rows) {
        PollingRig rig(row.parameters);
        rig.tickUntil(301);
        ASSERT_EQ(rig.spy->size(), 1);
        EXPECT_EQ(rig.result().value("status"), row.status);
        // The link is always part of this result, so the status page can offer an inquiry about
        // the missing payment.
        EXPECT_TRUE(rig.result().contains("link"));
        EXPECT_EQ(rig.events, QStringList{"payment_not_receive"});
    }
}

TEST(OrderPolling, AnExpiryOfItsOwnSetsTheDeadlineAndTheCountdown)
{
    PollingRig rig({{"payment", QVariantMap{{"oid", "O-1"}, {"expire", "15"}}}});
    QSignalSpy moved(&rig.polling, &app::OrderPolling::remainingChanged);
    rig.tickUntil(1);
    // Fifteen minutes are 900000 ms; one tick later 899000 are left, and that single step was
    // announced once.
    EXPECT_EQ(rig.polling.remainingMs(), 15 * 60 * 1000 - 1000);
    EXPECT_EQ(moved.size(), 1);
    // At second 900 exactly nothing is left, but the page still waits. Only second 901 lies past
    // the deadline and ends it.
    rig.tickUntil(900);
    EXPECT_TRUE(rig.spy->isEmpty());
    rig.tickUntil(901);
    EXPECT_EQ(rig.spy->size(), 1);

    // The default five minutes still apply to this order, but they are not announced, so a page
    // has no countdown to show.
    PollingRig noExpiry;
    QSignalSpy still(&noExpiry.polling, &app::OrderPolling::remainingChanged);
    noExpiry.tickUntil(3);
    EXPECT_EQ(still.size(), 0) << "no countdown without an expiry";
}

// One order state and what the poller makes of it. In rows that do not end, status and event are
// not compared.
struct StateRow {
    const char *name;
    const char *state;
    bool ends;
    // An invalid value means that the result names no status, which the status page shows as a
    // payment not received.
    QVariant status;
    const char *event;
};

const StateRow kStates[] = {
    {"paid", "enable", true, "success", "payment_success"},
    {"refused", "disable", true, QVariant(), "payment_not_receive"},
    {"timedOut", "timeout", true, QVariant(), "payment_not_receive"},
    {"stillPaying", "paying", false, QVariant(), ""},
    {"unknownState", "refunded", false, QVariant(), ""},
};

class OrderStates : public ::testing::TestWithParam<StateRow> {};

TEST_P(OrderStates, EndThePageOrKeepItWaiting)
{
    const StateRow &row = GetParam();
    PollingRig rig;
    rig.answer = orderIn(row.state);
    // Five ticks are just enough for the first query, so the outcome comes from a single answer.
    rig.tickUntil(5);
    ASSERT_EQ(rig.queries.size(), 1);
    EXPECT_EQ(rig.spy->size(), row.ends ? 1 : 0);
    // The rig never starts the poller's own timer, so running() is false in every row; ended() is
    // what tells a finished order from a waiting one.
    EXPECT_EQ(rig.polling.running(), false) << "the rig ticks by hand";
    EXPECT_EQ(rig.polling.ended(), row.ends);
    if (!row.ends)
        return;
    EXPECT_EQ(rig.result().value("status"), row.status);
    EXPECT_EQ(rig.events, QStringList{row.event});
    const bool paid = QString(row.state) == "enable";
    // Only a paid order refreshes the account and reports its revenue; a refused or timed-out one
    // leaves both alone.
    EXPECT_EQ(rig.refreshes, paid ? 1 : 0);
    if (paid) {
        EXPECT_DOUBLE_EQ(rig.attribution.value("af_revenue").toDouble(), 49.99);
        EXPECT_EQ(rig.attribution.value("af_order_id"), "O-1");
        EXPECT_EQ(rig.attribution.value("af_content_id"), "101");
    }
    rig.tickUntil(20);
    EXPECT_EQ(rig.queries.size(), 1) << "nothing is asked after the result";
}

INSTANTIATE_TEST_SUITE_P(Answers, OrderStates, ::testing::ValuesIn(kStates), testsupport::ByName{});

TEST(OrderPolling, AnswersAfterTheResultOrAfterStoppingAreDropped)
{
    PollingRig rig;
    rig.gate = std::make_shared<AsyncEvent>();
    rig.answer = orderIn("enable");
    rig.tickUntil(5);
    // Stopped while the query of second 5 still waits at the gate. The paid answer then arrives at
    // a poller that has stopped and must not produce a result.
    rig.polling.stop();
    rig.gate->set();
    EXPECT_TRUE(rig.spy->isEmpty()) << "the page went before the answer came";

    PollingRig twice;
    twice.gate = std::make_shared<AsyncEvent>();
    twice.answer = orderIn("enable");
    twice.tickUntil(10);
    // An unanswered query does not hold back the next, so those of seconds 5 and 10 are both under
    // way when the gate opens. The first answer ends the polling, and the second must neither
    // signal nor refresh again.
    ASSERT_EQ(twice.queries.size(), 2);
    twice.gate->set();
    EXPECT_EQ(twice.spy->size(), 1) << "two answers, one result";
    EXPECT_EQ(twice.refreshes, 1);
}

TEST(PendingPaymentFields, ComeFromThePayReplyAndTheUpgradeOrder)
{
    const app::PendingPayment qr = app::initPaymentPendingPage(
        {{"payment", QVariantMap{{"oid", "O-1"}, {"payurl", "usdt:addr"}, {"method", "USDT"}, {"amount", "12500000"}}},
         {"qrcode", true}},
        kStart);
    // The method is brought to lower case, while the amount keeps the reply's own unit and is only
    // turned into a number.
    EXPECT_EQ(qr.method, "usdt");
    EXPECT_EQ(qr.amount, 12'500'000);
    EXPECT_TRUE(qr.showQr);
    EXPECT_EQ(qr.mode(), "qr_code");
    // No expiry was given, so five minutes are counted from the moment passed in.
    EXPECT_EQ(qr.expiresAt, kStart + 5 * 60 * 1000);

    const app::PendingPayment noAddress = app::initPaymentPendingPage(
        {{"payment", QVariantMap{{"oid", "O-1"}, {"payurl", ""}, {"amount", "x"}, {"expire", "soon"}}}, {"qrcode", true}},
        kStart);
    // The flag asks for a code, but there is nothing to encode. Values that are not numbers do no
    // harm either: the amount "x" becomes 0 and the expiry "soon" counts as none.
    EXPECT_FALSE(noAddress.showQr) << "an empty address shows the spinner";
    EXPECT_EQ(noAddress.mode(), "pending");
    EXPECT_EQ(noAddress.amount, 0);
    EXPECT_FALSE(noAddress.expire);

    const app::Access upgrade = app::accessFromJson(QJsonObject{{"oid", "U-9"}});
    // There is no payment map at all, so the order id has to come from the upgrade order, and the
    // method stays without a value.
    const app::PendingPayment upgrading =
        app::initPaymentPendingPage({{"upgradeOrder", QVariant::fromValue(upgrade)}, {"fromOid", "O-0"}}, kStart);
    EXPECT_EQ(upgrading.oid, "U-9") << "an upgrade without an order id follows the upgrade order";
    EXPECT_EQ(upgrading.fromOid, "O-0");
    EXPECT_FALSE(upgrading.method);
}

// A pay reply and the step it must lead to. Where ends is true the test stops after that check, so
// the fields after it stay at empty values.
struct CheckoutRow {
    const char *name;
    QVariantMap reply;
    std::optional<QString> fromOid;
    bool ends;
    // True only if the reply's mode says so, in any mix of capitals: "QrCode" counts, and a
    // missing mode does not.
    bool qr;
    QString method;
    // The address without its query and fragment, so a signature in the query is left out. Text
    // that is no URL is cut to its first 20 characters instead.
    QString shortAddress;
    // Set when an upgrade leads on to a pending page: that page then takes the place of the top
    // one instead of being stacked above it.
    bool replaceTop;
};

const CheckoutRow kCheckouts[] = {
    {"noAddressNoOrder", {{"status", "ok"}}, std::nullopt, true, false, "", "", false},
    {"webPayment", {{"payurl", "https://pay.test/p/1?sig=secret#x"}, {"oid", "O-1"}}, std::nullopt, false, false,
     "alipay", "https://pay.test/p/1", false},
    {"qrInAnyCase", {{"payurl", "weixin://pay?id=1"}, {"mode", "QrCode"}}, std::nullopt, false, true, "alipay",
     "weixin://pay", false},
    {"replyKeepsItsMethod", {{"payurl", "https://pay.test/"}, {"method", "usdt"}}, std::nullopt, false, false, "usdt",
     "https://pay.test/", false},
    {"anAddressThatIsNoUrl", {{"payurl", "TQ1x2y3z4w5v6u7t8s9r0qponm"}}, std::nullopt, false, false, "alipay",
     "TQ1x2y3z4w5v6u7t8s9r", false},
    // An order without an address leaves nothing to pay with: the checkout ends on the page.
    {"orderWithoutAddress", {{"oid", "O-1"}, {"mode", "qrcode"}}, std::nullopt, true, false, "", "", false},
    {"nullAddress", {{"oid", "O-1"}, {"payurl", QVariant()}}, QString("O-0"), true, false, "", "", false},
    {"upgradeReplacesThePage", {{"payurl", "https://pay.test/u"}}, QString("O-0"), false, false, "alipay",
     "https://pay.test/u", true},
};

class CheckoutSteps : public ::testing::TestWithParam<CheckoutRow> {};

TEST_P(CheckoutSteps, FollowThePayReply)
{
    const CheckoutRow &row = GetParam();
    // The method passed here is the one the user chose. It is only a fallback: a reply that names
    // its own method, as in replyKeepsItsMethod, keeps it.
    const app::CheckoutStep step = app::checkoutStep(row.reply, "alipay", row.fromOid);
    EXPECT_EQ(step.ends, row.ends);
    if (row.ends)
        return;
    EXPECT_EQ(step.qrMode, row.qr);
    EXPECT_EQ(step.shortAddress, row.shortAddress);
    EXPECT_EQ(step.replaceTop, row.replaceTop);
    // The parameters have the shape that the pending page reads: the reply under "payment", with
    // qrcode and fromOid beside it.
    const QVariantMap payment = step.pendingParameters.value("payment").toMap();
    EXPECT_EQ(payment.value("method"), row.method);
    EXPECT_EQ(step.pendingParameters.value("qrcode"), row.qr);
    EXPECT_EQ(step.pendingParameters.value("fromOid").toString(), row.fromOid.value_or(QString()));
}

INSTANTIATE_TEST_SUITE_P(Replies, CheckoutSteps, ::testing::ValuesIn(kCheckouts), testsupport::ByName{});

TEST(PaymentMethods, ComeFromTheConfigurationWithoutEmptyPiecesOrUnsafeNames)
{
    // Names are trimmed and brought to lower case, and their order is kept because the sheet shows
    // them in it.
    EXPECT_EQ(app::paymentMethodsFrom("CreditCard| USDT "), (QStringList{"creditcard", "usdt"}));
    EXPECT_EQ(app::paymentMethodsFrom("alipay||wechat|"), (QStringList{"alipay", "wechat"}));
    EXPECT_TRUE(app::paymentMethodsFrom("").isEmpty());
    // Only the credit card has a picture under another name; the other two use their own, in which
    // underscores, hyphens and digits are allowed.
    EXPECT_EQ(app::paymentMethodImage("creditcard"), "card");
    EXPECT_EQ(app::paymentMethodImage("usdt"), "usdt");
    EXPECT_EQ(app::paymentMethodImage("pay_pal-2"), "pay_pal-2");
    // A name with a slash, a dot or a space, or an empty one, gives no picture name, so a
    // configured method cannot point at some other path. Nothing is trimmed here: "card " is
    // refused for its last character.
    for (const char *unsafe : {"../../etc/passwd", "a/b", "x.png", "", "card "})
        EXPECT_FALSE(app::paymentMethodImage(unsafe)) << unsafe;
}

}  // namespace
}  // namespace mirrow::test
