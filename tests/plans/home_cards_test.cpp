// The home screen's plan status and check-in cards as the running program shows them: the real root view
// and home route over the fake service, a controller over a simulated host, in both skins.
#include "home/home_fixture.h"

#include <QPushButton>

#include "account_endpoints.h"
#include "api/session/user_model.h"
#include "core/secure/secure_store.h"
#include "ui/shell/skin/theme.h"
#include "startup/account_card_wiring.h"
#include "ui/plans/check_in_card.h"
#include "ui/plans/plan_status_card.h"
#include "ui/plans/plan_value_button.h"

namespace mirrow::test {
namespace {

// One row per skin. The name ends up in the generated test name and in the screenshot file names,
// so it has to be unique and made of letters, digits or underscores, as GoogleTest requires.
struct CardsSkin {
    const char *appId;
    const char *name;
};
const CardsSkin kCardsSkins[] = {{"vesk", "alias"}, {"mirrow", "product"}};
std::string cardsSkinName(const ::testing::TestParamInfo<CardsSkin> &info) { return info.param.name; }

const QString kCheckInOn = QStringLiteral("true");

// The home route with the account endpoints and the program's own cards, in English.
class HomeCardsFixture : public HomeTest {
protected:
    // GoogleTest builds a fresh fixture for each test, so the account state and the cards below
    // start new every time. The base SetUp has to come first, because what follows uses its
    // service and its pages.
    void SetUp() override
    {
        HomeTest::SetUp();
        // A failed ASSERT inside the base SetUp only returns from that function, so the failure is
        // checked again before going on.
        ASSERT_FALSE(HasFatalFailure());
        // The same shared account object is kept by the fixture, so a test can set the check-in's
        // answer through it and read afterwards what was counted.
        fake::addAccountEndpoints(service, account, endpoints);
        // The tests compare some dialog texts literally in English, so the translations must be
        // loaded before a root view is started.
        runTask(app::LocaleModel::instance().loadBuiltInTranslations(QStringLiteral("en")));
        // The program's own cards, as the composition root gives them to the home screen.
        pages.cards = &programCards;
    }
    // Dialogs go first, while the view that owns them still stands. Only once the account-required
    // dialog has really gone does the base fixture take the rest down.
    void TearDown() override
    {
        closeDialogs();
        // A dismissed account-required dialog frees its one place in the run once its answer is acted on.
        spinUntil([&] { return !popupNames().contains("accountRequiredDialog"); });
        settle();
        HomeTest::TearDown();
    }
    // Looked up afresh at each call and null when the view has no such card. The restart test
    // replaces the root view, so a pointer kept from before would dangle.
    app::PlanStatusCard *planCard() const { return root->findChild<app::PlanStatusCard *>(); }
    app::CheckInCard *checkInCard() const { return root->findChild<app::CheckInCard *>(); }

    std::shared_ptr<fake::AccountEndpointState> account = std::make_shared<fake::AccountEndpointState>();
    // The base class is built before this member, so pages exists when it is taken here; SetUp
    // then only lends out a pointer to it.
    app::AccountHomeCards programCards{pages};
};

class HomeCardsTest : public HomeCardsFixture, public ::testing::WithParamInterface<CardsSkin> {
protected:
    // The session the service reports: the plan ends `secondsLeft` from now, on order `oid`.
    void planEndsIn(qint64 secondsLeft, const std::string &oid = "O-1", long long flow = 10737418240)
    {
        // Local time in whole seconds: the fraction is cut off, so slightly less than secondsLeft
        // remains. That is why a 40 day plan may already read "39+ days". A negative value puts
        // the end in the past.
        const std::string end = QDateTime::currentDateTime().addSecs(secondsLeft).toString("yyyy-MM-dd HH:mm:ss").toStdString();
        // This changes only what the service will answer. A view that is already running sees it
        // after the next refreshUser, so the tests call that right after this helper. The default
        // flow is 10 * 1024^3 bytes.
        setScenario([&](fake::SessionScenario &s) {
            s.endTime = end;
            s.oid = oid;
            s.allFlow = flow;
        });
    }
    // Signed in from a stored record that carries traffic, as a returning user is.
    void startSignedIn()
    {
        // Call planEndsIn before this: the refresh below replaces the stored record's view of the
        // plan with what the service reports.
        start(GetParam().appId);
        ASSERT_FALSE(HasFatalFailure());
        app::User record = signedInUser();
        // The same amount as the default flow in planEndsIn, so the stored record and the service
        // agree on the data left.
        record.flow = 10737418240.0;
        users().setSession(record);
        runTask(users().refreshUser());
        ASSERT_TRUE(users().isSignedIn());
        settle();
    }
    // For example, "days" in the first skin gives home-cards-days-alias, so the two skins do not
    // overwrite each other's pictures.
    void shot(const char *what) { screenshot(root.get(), QStringLiteral("home-cards-%1-%2").arg(QLatin1String(what), QLatin1String(GetParam().name))); }
    // Reads the order id from the secure store instead of asking the card, because the store is
    // what a restarted view has to go by.
    std::optional<QString> lastPrompted() { return runTask(app::secureRead(QStringLiteral("lastOid"), 5, secure)); }
};

TEST_P(HomeCardsTest, HomeShowsBothCardsAndThePlanCountsDown)
{
    planEndsIn(40 * 86400);
    startSignedIn();
    ASSERT_NE(planCard(), nullptr) << "the home screen has the plan status card";
    ASSERT_NE(checkInCard(), nullptr) << "the home screen has the check-in card";
    // Both texts are right: "40 days" needs exactly 40 * 86400 seconds left, and any second less
    // falls to 39 whole days plus a rest, shown as "39+ days".
    ASSERT_TRUE(spinUntil([&] { return planCard()->timeText() == "40 days" || planCard()->timeText() == "39+ days"; }))
        << planCard()->timeText().toStdString();
    EXPECT_TRUE(planCard()->button()->isVisible());
    EXPECT_EQ(checkInCard()->button()->isVisible(), true);
    shot("days");

    // Under a day the card counts down by the second.
    planEndsIn(2 * 3600);
    runTask(users().refreshUser());
    settle();
    ASSERT_TRUE(planCard()->timerRunning());
    // Two hours are 7200 seconds; with the cut fraction and the time the refresh takes, the first
    // value is usually a little below 2:00:00.
    const QString first = planCard()->timeText();
    EXPECT_TRUE(first.startsWith("1:59:") || first == "2:00:00") << first.toStdString();
    EXPECT_TRUE(spinUntil([&] { return planCard()->timeText() != first; }, std::chrono::seconds(5)))
        << "the value changes within a few seconds";
    shot("countdown");
    // The plan had time and data throughout, so neither the refresh nor the running countdown may
    // have switched the tunnel off.
    EXPECT_EQ(channel->count("off"), 0);
}

TEST_P(HomeCardsTest, AnExpiredOrderIsPromptedOnceAlsoAfterARestart)
{
    // Connected on a plan with time left; then the service reports it over.
    planEndsIn(10 * 86400, "O-7");
    startSignedIn();
    chooseNode();
    tapConnect();
    ASSERT_TRUE(waitWord("connected"));
    ASSERT_TRUE(waitIdle());
    // The zero here is the baseline that lets the later count above zero be put down to the expiry
    // alone.
    EXPECT_EQ(channel->count("off"), 0) << "a plan with time left leaves the tunnel up";
    // The order id stays O-7 and only the end moves, to a minute ago, so the card sees the known
    // order run out and not a new one.
    planEndsIn(-60, "O-7");
    runTask(users().refreshUser());
    app::AppDialog *prompt = waitDialog(QStringLiteral("planExpiredDialog"));
    ASSERT_NE(prompt, nullptr) << "open: " << popupNames().join(", ").toStdString();
    EXPECT_TRUE(planCard()->timeExpired());
    EXPECT_EQ(planCard()->timeText(), "0:00:00");
    EXPECT_TRUE(planCard()->button()->valueRed());
    EXPECT_TRUE(spinUntil([&] { return channel->count("off") > 0; })) << "the expired plan switches the tunnel off";
    shot("expired");
    app::closeDialogLayer(prompt);
    // The id has to be in the store before the view is thrown away, otherwise the restart below
    // would not be testing the remembered prompt.
    ASSERT_TRUE(spinUntil([&] { return lastPrompted() == QStringLiteral("O-7"); }));

    // The same order after a restart: no second prompt.
    root.reset();
    // Objects released with deleteLater wait for the event loop. Sending those events now removes
    // what is left of the old view before a new one starts, so later lookups cannot meet it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    start(GetParam().appId);
    signIn();
    ASSERT_TRUE(spinUntil([&] { return planCard() && planCard()->timeExpired(); }));
    // That something does not appear cannot be waited for, so the test gives a wrong second prompt
    // a fixed time to show up. The line above has already made sure that the card saw the expiry.
    QTest::qWait(700);
    EXPECT_EQ(findDialog(QStringLiteral("planExpiredDialog")), nullptr) << "this order was prompted already";

    // A new order that expires gets its own prompt.
    planEndsIn(-60, "O-8");
    // O-8 differs from the remembered O-7, so the same expired end is prompted again: the memory
    // is by order, not by user.
    runTask(users().refreshUser());
    EXPECT_NE(waitDialog(QStringLiteral("planExpiredDialog")), nullptr);
}

TEST_P(HomeCardsTest, AUserChecksInAndSeesTheCount)
{
    planEndsIn(10 * 86400);
    setConfig({{QStringLiteral("checkin_status"), kCheckInOn}});
    startSignedIn();
    ASSERT_NE(checkInCard(), nullptr);
    // The due state is an empty status text without the checked-in look. Waiting for it keeps the
    // tap from coming before the card has settled.
    ASSERT_TRUE(spinUntil([&] { return checkInCard()->statusText().isEmpty() && !checkInCard()->checkedInLook(); }));
    shot("check_in_due");
    // Taken after the start, so only requests caused by the tap make the later count greater.
    const size_t before = service.callCount("/api/v3/user/checkin");
    QTest::mouseClick(checkInCard()->button(), Qt::LeftButton);
    app::AppDialog *done = expectDialog(QStringLiteral("checkInSuccessDialog"));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(titleOf(done), app::translate("checkin_success_title"));
    EXPECT_EQ(textOf(done), "You have checked in 1/5 times.");
    EXPECT_GT(service.callCount("/api/v3/user/checkin"), before);
    // The card must show the same count as the dialog, 1 of 5, without another tap or a restart.
    EXPECT_EQ(checkInCard()->statusText(), "1/5");
    EXPECT_TRUE(checkInCard()->checkedInLook());
    EXPECT_FALSE(checkInCard()->busy());
    EXPECT_TRUE(events().contains("check_in"));
    closeDialogs();
    shot("checked_in");
}

INSTANTIATE_TEST_SUITE_P(Skins, HomeCardsTest, ::testing::ValuesIn(kCardsSkins), cardsSkinName);

// The check-in's refusals by their reason, and its other roads, in the product skin.
struct RefusalCase {
    const char *name;
    // The reason and the two fields after it are handed to the fake service as its answer; title,
    // message and warning are what the dialog must make of them.
    const char *reason;
    const char *errorKey;
    const char *nextTime;
    const char *title;  // translation key
    // Null where the refusal has no text of its own; the test then expects the general error_503
    // text.
    const char *message;
    bool warning;
};
// The first row shows 0/5 because no check-in has been accepted in that test, and its next time
// loses the seconds: 08:30:00 becomes 08:30. The year 2099 keeps that time in the future.
const RefusalCase kRefusalCases[] = {
    {"already_checked_in", "already checkin", "daily", "2099-01-02 08:30:00", "checked_in_title",
     "You have checked in 0/5 times. Next check-in: 2099-01-02 08:30.", true},
    {"not_needed", "not access", "", "2099-01-02 08:30:00", "checkin_not_needed_title", "Your plan does not need check-ins.", true},
    {"other_reason", "account suspended", "", "", "checkin_failed_title", nullptr, false},
};

class CheckInReasonTest : public HomeCardsFixture, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void SetUp() override
    {
        HomeCardsFixture::SetUp();
        // On for all tests of this class. It is set before any of them starts the view, and a test
        // that needs it off sets it again before its own start.
        setConfig({{QStringLiteral("checkin_status"), kCheckInOn}});
    }
    app::CheckInCard *card() const { return checkInCard(); }
};

TEST_P(CheckInReasonTest, EachRefusalShowsItsOwnDialog)
{
    const RefusalCase &c = GetParam();
    // The refusal is in place before the view starts, so the first tap already meets it.
    account->edit([&](fake::AccountScenario &s) {
        s.checkInRefusal = c.reason;
        s.checkInErrorKey = c.errorKey;
        s.nextCheckInTime = c.nextTime;
    });
    start();
    signIn();
    QTest::mouseClick(card()->button(), Qt::LeftButton);
    app::AppDialog *dialog = expectDialog(QStringLiteral("checkInFailedDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(titleOf(dialog), app::translate(QString::fromLatin1(c.title)));
    if (c.message)
        EXPECT_EQ(textOf(dialog), QString::fromUtf8(c.message));
    else
        EXPECT_EQ(textOf(dialog), app::translate("error_503")) << "a refusal without a message of its own";
    auto *title = dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    ASSERT_NE(title, nullptr);
    // Amber marks a refusal that is only a notice, red a real failure. The colour goes through
    // cssColour, so the check follows whatever notation the style sheets use.
    const QColor titleColour = QColor::fromRgba(c.warning ? 0xFFFBC02D : 0xFFF44336);
    EXPECT_TRUE(title->styleSheet().contains(app::cssColour(titleColour))) << title->styleSheet().toStdString();
    // A refusal has to end the busy state just as a success does, or the card would stay in it
    // after the dialog.
    EXPECT_FALSE(card()->busy());
    screenshot(root.get(), QStringLiteral("check-in-refused-%1").arg(QLatin1String(c.name)));

    // The prompt's main button leads to the store.
    ASSERT_NE(dialog->button(), nullptr);
    QTest::mouseClick(dialog->button(), Qt::LeftButton);
    // The store page may be opened on any navigator in the window, so all of them are searched,
    // and the search is repeated until the page turns up or the wait runs out.
    EXPECT_TRUE(spinUntil([&] {
        for (app::Navigator *navigator : root->window()->findChildren<app::Navigator *>())
            for (app::Route *route : navigator->pages())
                if (route->name() == "store")
                    return true;
        return false;
    }));
}

INSTANTIATE_TEST_SUITE_P(Reasons, CheckInReasonTest, ::testing::ValuesIn(kRefusalCases), rowName<RefusalCase>);

// These tests use TEST_F and so have no parameter: GetParam must not be called in them. The class
// is derived for the switched-on config and for card().
class CheckInRoadsTest : public CheckInReasonTest {};

TEST_F(CheckInRoadsTest, AcceptedCheckInShowsSuccessAlthoughTheRefreshAfterItFails)
{
    start();
    signIn();
    // The check-in counts; the status refresh after it is refused.
    setScenario([](fake::SessionScenario &s) {
        // Set only after signIn, which needs a good session answer itself. The check-in is
        // answered from the account state, so this refusal does not touch it.
        s.answer = fake::SessionScenario::Answer::Refused;
        s.refusalReason = "server busy";
    });
    QTest::mouseClick(card()->button(), Qt::LeftButton);
    app::AppDialog *dialog = expectDialog(QStringLiteral("checkInSuccessDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(findDialog(QStringLiteral("checkInFailedDialog")), nullptr);
    // Shows that the service counted the check-in exactly once, so the success dialog is not just
    // the view's own belief.
    EXPECT_EQ(account->scenario().accountCheckIns, 1);
}

TEST_F(CheckInRoadsTest, SwitchedOffOrGuestSendsNothing)
{
    // Replaces the switch that SetUp turned on, and gives the text the dialog must show word for
    // word.
    setConfig({{QStringLiteral("checkin_status"), QStringLiteral("false")},
               {QStringLiteral("checkin_off_msg"), QStringLiteral("Back on Monday.")}});
    start();
    signIn();
    const size_t before = service.callCount("/api/v3/user/checkin");
    QTest::mouseClick(card()->button(), Qt::LeftButton);
    app::AppDialog *off = expectDialog(QStringLiteral("checkInOffDialog"));
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(titleOf(off), app::translate("checkin_off_title"));
    EXPECT_EQ(textOf(off), "Back on Monday.");
    EXPECT_FALSE(card()->busy());
    closeDialogs();

    // Signed out: the account-required dialog instead.
    runTask(users().signOut());
    settle();
    // The check-in switch has not been turned on again, yet the account dialog is expected: being
    // signed out is looked at before the switch.
    QTest::mouseClick(card()->button(), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return popupNames().contains("accountRequiredDialog"); }))
        << popupNames().join(", ").toStdString();
    // The difference spans both taps, so neither the switched-off nor the signed-out one may have
    // reached the service.
    EXPECT_EQ(service.callCount("/api/v3/user/checkin") - before, 0u);
}

}  // namespace
}  // namespace mirrow::test
