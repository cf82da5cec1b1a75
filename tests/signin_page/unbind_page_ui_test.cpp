// The device page in account mode against the fake service's status and token endpoints, the texts of
// its rows, and the account-required dialog that guests meet on such pages.
#include "core/identity/app_identity.h"
#include "signin_fixture.h"
#include "ui/home/guest_dialogs.h"
#include "ui/shell/widgets/shown_items.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;

// One row of the last-used table. `written` is a QVariant so that a missing value and a text that
// is no date can stand beside a proper server time.
struct LastUsedCase {
    const char *name;
    QVariant written;
    const char *key;
    // The shown time as written in UTC; empty: none.
    QDateTime utc;
};

class DeviceLastUsedTest : public ::testing::TestWithParam<LastUsedCase> {};

TEST_P(DeviceLastUsedTest, PicksTheKeyAndFormatsTheLocalTime)
{
    const LastUsedCase &c = GetParam();
    // The expected time is converted from UTC with the machine's own zone, so the case holds
    // wherever it runs: 2024-05-06 07:08:09 UTC reads 2024-05-06 15:08 at UTC+8, with the seconds
    // cut. An invalid `utc` gives the empty string.
    const QString shown =
        c.utc.isValid() ? c.utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
    EXPECT_EQ(app::deviceLastUsedText(c.written),
              app::translate(QString::fromLatin1(c.key), QString(), {{QStringLiteral("last_used"), shown}}));
}

// A readable text is not enough for the normal key: 1999-06-30 12:00:00 parses and its time is
// still handed over, yet it gets the unavailable key, while the 2024 time gets the normal one.
// Times without a zone count as UTC.
INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceLastUsedTest,
    ::testing::Values(
        LastUsedCase{"missing", QVariant(), "device_last_used_unavailable", {}},
        LastUsedCase{"unreadable", QVariant(QStringLiteral("yesterday")), "device_last_used_unavailable", {}},
        LastUsedCase{"before_2000_keeps_its_time", QVariant(QStringLiteral("1999-06-30 12:00:00")),
                     "device_last_used_unavailable", QDateTime(QDate(1999, 6, 30), QTime(12, 0), Qt::UTC)},
        LastUsedCase{"server_time_in_utc", QVariant(QStringLiteral("2024-05-06 07:08:09")), "device_last_used",
                     QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC)}),
    testsupport::ByName{});

// Runs once per sign-in skin. The tests change which device this install claims to be, a setting
// held behind static functions of AppIdentity, so the fixture remembers the value when gtest
// builds it, before the test body, and puts it back.
class UnbindPageTest : public SigninTest {
public:
    void TearDown() override
    {
        app::AppIdentity::setDevice(m_device);
        SigninTest::TearDown();
    }
    void signInAccount()
    {
        signIn();
        // An ASSERT that fails inside signIn() returns only from signIn(); this check stops the
        // helper as well, so the device is not renamed for an account that did not sign in.
        ASSERT_FALSE(HasFatalFailure());
        // This install is the account's device 17.
        app::AppIdentity::setDevice(QStringLiteral("device-17"));
    }

private:
    QString m_device = app::AppIdentity::device();
};

TEST_P(UnbindPageTest, AccountModeListsTheDevicesAndUnbindsAnother)
{
    startSignin();
    signInAccount();
    openRoute(QStringLiteral("unbind"));
    app::UnbindPage *page = waitPage<app::UnbindPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->signInMode());
    // ASSERT, since the service's answer fills the list later and the steps below take its rows
    // for granted. The two devices give one button, as row 17 has none, so buttons.first() must
    // belong to the other device.
    ASSERT_TRUE(spinUntil([&] { return page->devices().size() == 2; }, 20s));
    settle();
    // This install's own row can never be unbound; each row shows the service's record of its device.
    EXPECT_NE(shownChild<QLabel>(page, "currentDevice"), nullptr);
    QList<QPushButton *> buttons = shownChildren<QPushButton>(page, "unbindButton");
    ASSERT_EQ(buttons.size(), 1);
    QStringList shown;
    // Hidden labels are left out, so a text counts only when the user can see it; that matters for
    // the fallback checks below as much as for the names.
    for (QLabel *label : page->findChildren<QLabel *>())
        if (label->isVisible())
            shown.append(label->text());
    for (const QVariantMap &device : page->devices()) {
        EXPECT_TRUE(shown.contains(device.value("device_name").toString())) << device.value("id").toInt();
        EXPECT_TRUE(shown.contains(app::deviceLastUsedText(device.value("last_used"))));
    }
    EXPECT_FALSE(shown.contains(app::translate("unknown_device")));
    EXPECT_FALSE(shown.contains(app::deviceLastUsedText(QVariant()))) << "every record has its last use";
    shot(QStringLiteral("unbind-account"));

    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return page->devices().size() == 1; }, 20s));
    EXPECT_EQ(page->devices().first().value("id").toInt(), 17);
    // The user's record and the rows follow the answer a moment later on a loaded machine.
    EXPECT_TRUE(spinUntil([&] { return users().user() && users().user()->deviceCount == 1; }));
    EXPECT_TRUE(spinUntil([&] { return shownChildren<QPushButton>(page, "unbindButton").isEmpty(); }));
    // An exact count, so a report sent twice for one click fails as well as a missing one.
    EXPECT_EQ(recordingAnalytics()->eventNames().count("device_unbind"), 1);
}

TEST_P(UnbindPageTest, TenThousandDevicesShowTheFirstOnesOnly)
{
    // Set before the sign-in, so the first answer already holds ids 17 to 10016. Id 17 comes first
    // to keep this install's own row among those shown; the button count below relies on it.
    setScenario([](fake::SessionScenario &s) {
        s.deviceTokenIds.clear();
        for (long long id = 17; id < 17 + 10'000; ++id)
            s.deviceTokenIds.push_back(id);
    });
    startSignin();
    signInAccount();
    openRoute(QStringLiteral("unbind"));
    app::UnbindPage *page = waitPage<app::UnbindPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return page->devices().size() == app::kMostItemsShown; }, 20s));
    settle();
    EXPECT_EQ(page->devices().first().value("id").toInt(), 17);
    EXPECT_EQ(shownChildren<QPushButton>(page, "unbindButton").size(), app::kMostItemsShown - 1) << "this install's own row has none";
    // Rows built and merely hidden would put at least 10,000 objects under the page, so a smaller
    // total proves that the cut comes before the widgets are made.
    EXPECT_LT(page->findChildren<QObject *>().size(), 10'000) << "no object per device past the shown ones";
    shot(QStringLiteral("unbind-ten-thousand"));
}

// However the service refuses (an error envelope, or a reply whose `data` says no), the device stays
// bound, the row keeps its button, and the user stays signed in with the session as it was.
TEST_P(UnbindPageTest, FailedUnbindRestoresTheButtonAndSaysSo)
{
    const struct {
        const char *name;
        bool errorEnvelope;
    } cases[] = {{"error_envelope", true}, {"refusal_in_the_data", false}};
    startSignin();
    signInAccount();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.errorEnvelope) {
            setScenario([](fake::SessionScenario &s) { s.deleteFails = true; });
        } else {
            // The scenario outlives the first round, so deleteFails is switched off again;
            // otherwise the error envelope could answer in place of the raw body. That body is a
            // reply without an error envelope, and its refusal stands only in data.status.
            setScenario([](fake::SessionScenario &s) { s.deleteFails = false; });
            fake::HttpScenario refusal;
            refusal.rawBody = R"({"data":{"status":"fail","reason":"not this account's device"}})";
            service.setScenario("/api/v3/user/token/delete", refusal);
        }
        // Taken before the click and compared afterwards: handling the refusal like an ended
        // session would sign the user out or change the token.
        const QString token = users().user()->token;
        openRoute(QStringLiteral("unbind"));
        app::UnbindPage *page = waitPage<app::UnbindPage>();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(spinUntil([&] { return page->devices().size() == 2; }, 20s));
        settle();
        QList<QPushButton *> buttons = shownChildren<QPushButton>(page, "unbindButton");
        ASSERT_EQ(buttons.size(), 1);
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        app::AppDialog *failed = expectDialog("unbindFailedDialog");
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(titleOf(failed), app::translate("unbind_error_title"));
        EXPECT_EQ(textOf(failed), "") << "the title alone, no reason: " << textOf(failed).toStdString();
        shot(QStringLiteral("unbind-failed-%1").arg(QString::fromLatin1(c.name)));
        EXPECT_EQ(page->devices().size(), 2);
        EXPECT_TRUE(spinUntil([&] { return shownChildren<QPushButton>(page, "unbindButton").size() == 1; }))
            << "the row has its button again";
        EXPECT_TRUE(users().isSignedIn()) << "a refusal is no new session";
        EXPECT_EQ(users().user()->token, token);
        // The dialog goes first, then the page, so the next round opens a page of its own.
        closeDialogs();
        app::appRootView().router()->pop();
        settle();
    }
}

TEST_P(UnbindPageTest, GuestInAccountModeIsAskedForAnAccountAndTheDismissalClosesThePage)
{
    startSignin();
    openRoute(QStringLiteral("unbind"));
    ASSERT_NE(waitPage<app::UnbindPage>(), nullptr);
    app::AppDialog *ask = expectDialog("accountRequiredDialog");
    ASSERT_NE(ask, nullptr);
    shot(QStringLiteral("account-required"));
    QTest::mouseClick(ask->closeIcon(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return topRoute() == "home"; })) << "the page the dialog stood in for closes";
    EXPECT_EQ(service.callCount("/api/v3/user/token/delete"), 0u);
}

TEST_P(UnbindPageTest, SignInModeWithoutAListShowsOnlyTheHeader)
{
    startSignin();
    app::LoginCallback login{[](std::optional<QString>) -> QCoro::Task<> { co_return; }};
    // The route arguments alone put the page in sign-in mode. `tokens` is a string where a list
    // belongs, which must end as an empty device list and not as a failure; with no rows to call
    // it, the callback's body can stay empty.
    openRoute(QStringLiteral("unbind"), QVariantMap{{"tokens", "not a list"}, {"login", QVariant::fromValue(login)}});
    app::UnbindPage *page = waitPage<app::UnbindPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->signInMode());
    EXPECT_TRUE(page->devices().isEmpty());
    settle();
    EXPECT_TRUE(dialogs().isEmpty()) << "the sign-in's device page never asks for an account";
}

struct AskCase {
    const char *name;
    // Which button answers: "main", "login" or "close".
    const char *answer;
    // Passed to showAccountRequiredDialog(): true means the caller makes way for the answer's
    // page, or simply closes when the dialog is dismissed.
    bool replace;
    const char *route;
    // The pages left under the top one.
    int below;
};

// Built on SigninBase because the parameter is an AskCase here, whereas UnbindPageTest takes its
// skin from the parameter.
class AccountRequiredTest : public SigninBase, public ::testing::WithParamInterface<AskCase> {
public:
    // The skin is not what these cases are about.
    void startPlain() { start("mirrow"); }
};

TEST_P(AccountRequiredTest, AnswerOpensItsPageOverOrInsteadOfTheCaller)
{
    const AskCase &c = GetParam();
    startPlain();
    openRoute(QStringLiteral("recoverUsername"));
    QWidget *caller = app::appRootView().router()->currentPage();
    ASSERT_NE(caller, nullptr);
    bool finished = false;
    // The coroutine takes its values as parameters and captures nothing: parameters are copied
    // into its frame, while captures would sit in the temporary lambda, which is gone after this
    // statement though the coroutine still waits for the answer.
    app::detach([](QWidget *context, bool replace, bool *done) -> QCoro::Task<> {
        auto first = app::showAccountRequiredDialog(context, replace);
        co_await first;
        *done = true;
    }(caller, c.replace, &finished));
    // A second ask while one shows returns at once and shows nothing.
    bool secondDone = false;
    app::detach([](QWidget *context, bool *done) -> QCoro::Task<> {
        auto second = app::showAccountRequiredDialog(context);
        co_await second;
        *done = true;
    }(caller, &secondDone));
    // Checked without running the event loop, so the second ask must have finished inside
    // detach().
    EXPECT_TRUE(secondDone);
    app::AppDialog *ask = expectDialog("accountRequiredDialog");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(dialogs().size(), 1);

    const QString answer = QString::fromLatin1(c.answer);
    QAbstractButton *button = answer == "main"    ? ask->button()
                              : answer == "login" ? ask->findChild<QAbstractButton *>("loginExistingButton")
                                                  : static_cast<QAbstractButton *>(ask->closeIcon());
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    ASSERT_TRUE(spinUntil([&] { return topRoute() == QLatin1String(c.route); }));
    EXPECT_EQ(int(app::Navigator::of(app::appRootView().router()->currentPage())->pages().size()) - 1, c.below);
}

// The stack starts as home with the caller on top. A pushed login page has both beneath it, so 2;
// one that replaces the caller has only home, so 1. Closing leaves the caller on top of home,
// again 1, or with `replace` home alone, so 0.
INSTANTIATE_TEST_SUITE_P(Dialog, AccountRequiredTest,
                         ::testing::Values(AskCase{"main_button_pushes_sign_up", "main", false, "code", 2},
                                           AskCase{"login_pushes_the_login_page", "login", false, "login", 2},
                                           AskCase{"login_replaces_the_caller", "login", true, "login", 1},
                                           AskCase{"close_leaves_the_caller", "close", false, "recoverUsername", 1},
                                           AskCase{"close_closes_the_caller_it_stood_in_for", "close", true, "home",
                                                   0}),
                         testsupport::ByName{});

INSTANTIATE_TEST_SUITE_P(Skins, UnbindPageTest, ::testing::ValuesIn(kSigninSkins), testsupport::ByName{});

}  // namespace
}  // namespace mirrow::test
