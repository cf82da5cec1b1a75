// The login page, the device page and the user-name recovery page with the real root view, router, user
// model and dialogs against the fake service, once per skin.
#include "signin_fixture.h"
#include "ui/navigator_root_view.h"

#include <QClipboard>

#include "ui/shell/skin/button_styles.h"
#include "core/navigation/app_links.h"
#include "ui/routes.h"
#include "support/server_texts.h"
#include "support/tooltip_check.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;

// Drives the pages with simulated keys and clicks, then checks the screen together with what the
// fake service and the stores hold afterwards. A test first shapes the service, config or storage,
// then calls startSignin(), opens a page and waits with spinUntil(), because answers arrive
// through the event loop. Remembered credentials have to be stored before the login page opens, as
// they fill its fields. Loops run several cases in one started app, so they pop the pages they
// opened before the next round. Most suites run once per skin, while the remembered-account suite
// runs over its own table of cases.
class LoginPageTest : public SigninTest {};

TEST_P(LoginPageTest, SignInClosesThePageAndRemembersTheAccount)
{
    startSignin();
    app::LoginPage *page = openLogin();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(topRoute(), "login");
    EXPECT_TRUE(page->accountField()->lineEdit()->hasFocus()) << "nothing remembered: the account field first";
    page->accountField()->lineEdit()->setFocus();
    QTest::keyClicks(page->accountField()->lineEdit(), QStringLiteral("  bob@example.com "));
    page->passwordField()->lineEdit()->setFocus();
    QTest::keyClicks(page->passwordField()->lineEdit(), QStringLiteral("secret12"));
    shot(QStringLiteral("login-page"));

    // Return in the password field starts the sign-in. Busy is checked without a wait, so the page
    // has to be marked busy by the time the key press returns.
    QTest::keyClick(page->passwordField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(page->busy());
    ASSERT_TRUE(spinUntil([&] { return users().isSignedIn(); }, 20s));
    // The page closes after the user model reports the sign-in, so it gets a wait of its own
    // before the route is read.
    ASSERT_TRUE(spinUntil([&] { return visible<app::LoginPage>() == nullptr; }, 20s)) << "the page closes";
    EXPECT_EQ(topRoute(), "home");
    EXPECT_TRUE(users().user()->token.startsWith("tok-2001-"));
    EXPECT_EQ(stored("username"), QStringLiteral("bob@example.com")) << "trimmed";
    EXPECT_EQ(stored("password"), QStringLiteral("secret12"));
    EXPECT_TRUE(recordingAnalytics()->eventNames().contains("login"));
}

// A long paste into either field is cut at the fields' cap and the field says it is too long, instead of
// the sign-in refusing the text's characters; hints stay grey whatever colour the typed text takes.
TEST_P(LoginPageTest, FieldsCapWhatTheyTakeAndSayWhenTextIsTooLong)
{
    startSignin();
    app::LoginPage *page = openLogin();
    ASSERT_NE(page, nullptr);
    // Both fields go through the same checks, and the cap is read from each field, so the two may
    // differ as long as neither exceeds 256.
    for (QLineEdit *edit : {page->accountField()->lineEdit(), page->passwordField()->lineEdit()}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        // The notice is looked up below the line edit's parent, which keeps the account field's
        // notice apart from the password field's.
        auto *tooLong = edit->parentWidget()->findChild<QLabel *>(QStringLiteral("fieldTooLong"));
        ASSERT_NE(tooLong, nullptr);
        EXPECT_FALSE(tooLong->isVisible());
        QApplication::clipboard()->setText(QString(5000, QLatin1Char('a')));
        edit->setFocus();
        edit->clear();
        // The text goes in through the clipboard and Ctrl+V, as a user's paste does. Of the 5000
        // characters a shortened part must stay: an empty field would mean the paste was refused
        // instead of cut.
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        settle();
        EXPECT_GT(edit->text().size(), 0);
        EXPECT_LE(edit->text().size(), 256);
        EXPECT_TRUE(tooLong->isVisible());
        EXPECT_TRUE(tooLong->text().contains(QString::number(edit->maxLength()))) << tooLong->text().toStdString();
        EXPECT_NE(tooLong->text(), app::translate("invalid_character"));
        // The paste filled the field exactly to its cap, so removing one character is enough to
        // get below it.
        QTest::keyClick(edit, Qt::Key_Backspace);
        settle();
        EXPECT_FALSE(tooLong->isVisible()) << "below the cap the notice goes";
        // The hint colour is read while the field holds text, since a style that recolours typed
        // text could take the hint along with it.
        EXPECT_EQ(edit->palette().color(QPalette::PlaceholderText), app::kMaterialGrey);
        EXPECT_NE(edit->palette().color(QPalette::Text), edit->palette().color(QPalette::PlaceholderText));
    }
    // After the loop the password field is one character short of its cap; this key fills it
    // again, so the notice is in the picture.
    QTest::keyClick(page->passwordField()->lineEdit(), Qt::Key_A);
    shot(QStringLiteral("login-too-long"));
}

// The road a user takes: the home screen's sign-in button, the trial dialog's "existing account" button, the
// login page, and back home signed in, with the home screen's own sign-in button gone.
TEST_P(LoginPageTest, HomeSignInButtonLeadsToTheLoginPageAndBackSignedIn)
{
    // The setting goes in before the start, so the home screen already has it when its button is
    // pressed.
    setConfig({{"guest_mode_status", "on"}});
    startSignin();
    auto *homeLogin = page()->findChild<QAbstractButton *>("homeLoginButton");
    ASSERT_NE(homeLogin, nullptr);
    QTest::mouseClick(homeLogin, Qt::LeftButton);
    app::AppDialog *trial = expectDialog("guestTrialDialog");
    ASSERT_NE(trial, nullptr);
    auto *existing = trial->findChild<QAbstractButton *>("loginExistingButton");
    ASSERT_NE(existing, nullptr);
    QTest::mouseClick(existing, Qt::LeftButton);
    app::LoginPage *login = waitPage<app::LoginPage>();
    ASSERT_NE(login, nullptr) << "the dialog's answer opens the login page";
    // Typing should begin once the focus has moved from the closing dialog into the login page.
    // The result is not checked; if sign-in fails later, the message below helps to tell why.
    spinUntil([&] { return QApplication::focusWidget() != nullptr && login->isAncestorOf(QApplication::focusWidget()); });
    settle();

    signInWith(login, QStringLiteral("bob@example.com"), QStringLiteral("secret12"));
    // The failure text names the open popups, the account as typed and the number of sign-in
    // calls, which separates a blocked click from an unanswered request.
    ASSERT_TRUE(spinUntil([&] { return users().isSignedIn(); }, 20s))
        << "open: " << popupNames().join(", ").toStdString() << "; account "
        << login->accountField()->text().toStdString() << "; sign-in calls " << service.callCount("/api/v3/user/signin");
    ASSERT_TRUE(spinUntil([&] { return visible<app::LoginPage>() == nullptr; }, 20s));
    EXPECT_EQ(topRoute(), "home");
    // The button is looked up afresh on each turn, because the home screen may have replaced it
    // and the earlier pointer could be stale. A removed button and a hidden one both count.
    EXPECT_TRUE(spinUntil([&] {
        const auto *button = page()->findChild<QAbstractButton *>("homeLoginButton");
        return button == nullptr || !button->isVisible();
    })) << "a signed-in user is offered no sign-in";
    shot(QStringLiteral("home-after-sign-in"));
}

// The sign-in button's tooltip is the service's translation: drawn as written, and a picture in it is
// never read from disk.
TEST_P(LoginPageTest, TheHomeSignInTooltipShowsTheServiceTextAsWrittenAndReadsNoFile)
{
    // The trap has to exist before the markup is built from it, and it must outlive the tooltip,
    // since its count is read at the end.
    FifoTrap trap;
    ASSERT_TRUE(trap.made());
    const QString hostile = pictureMarkup(trap);
    // Replaces the text behind the "login" key for as long as this object lives, so it is set up
    // before the home screen is built.
    ServerTexts texts({{QStringLiteral("login"), hostile}});
    app::LocaleModel::instance().setCountryAutomatic(false);
    startSignin();
    auto *homeLogin = page()->findChild<QAbstractButton *>("homeLoginButton");
    ASSERT_NE(homeLogin, nullptr);
    // Comparing with the raw markup proves that it is drawn as plain text: rendered as rich text,
    // its tags would be gone from what is shown.
    EXPECT_EQ(shownToolTip(homeLogin, homeLogin->toolTip()), hostile);
    shot(QStringLiteral("home-sign-in-tooltip"));
    // Read last, because a picture would be loaded when the tooltip is laid out or painted, not
    // when its text is set.
    EXPECT_EQ(trap.opened(), 0) << "the tooltip read a picture from disk";
}

TEST_P(LoginPageTest, RefusalShowsTheServiceMessageAndEndsTheSpinner)
{
    // The refusal is placed on the device-limit check, which comes before the account is
    // remembered; that is why the store is still empty further down.
    shapeAuth([](fake::AuthScenario &s) { s.refusals["/api/v3/user/check-device-limit"] = "the service is resting"; });
    startSignin();
    app::LoginPage *page = openLogin();
    ASSERT_NE(page, nullptr);
    signInWith(page, QStringLiteral("bob@example.com"), QStringLiteral("secret12"));
    app::AppDialog *failed = expectDialog("loginFailedDialog");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(titleOf(failed), app::translate("login_failed"));
    EXPECT_EQ(textOf(failed), QStringLiteral("the service is resting"));
    // Two things must recover: the page's busy state, which blocks further presses, and the
    // button's label, which the spinner had replaced.
    ASSERT_TRUE(spinUntil([&] { return !page->busy() && page->loginButton()->showsLabel(); }));
    shot(QStringLiteral("login-failed"));
    EXPECT_EQ(page->accountField()->text(), QStringLiteral("bob@example.com")) << "both fields are kept";
    EXPECT_EQ(page->passwordField()->text(), QStringLiteral("secret12"));
    EXPECT_EQ(stored("username"), std::nullopt) << "a failed check remembers nothing";
    EXPECT_FALSE(users().isSignedIn());

    // A second press while the first sign-in runs sends nothing more.
    closeDialogs();
    // With the refusal lifted, the next attempt can succeed on the same page with the credentials
    // it kept.
    shapeAuth([](fake::AuthScenario &s) { s.refusals.clear(); });
    // The refused attempt has already been counted, so the later check is relative to this number.
    const size_t checks = service.callCount("/api/v3/user/check-device-limit");
    // No event loop wait stands between the two clicks, so the second meets a sign-in that is
    // still running. One more check call, not two, is the proof.
    QTest::mouseClick(page->loginButton(), Qt::LeftButton);
    QTest::mouseClick(page->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return users().isSignedIn(); }, 20s));
    EXPECT_EQ(service.callCount("/api/v3/user/check-device-limit"), checks + 1);
}

TEST_P(LoginPageTest, FullDeviceListLeadsToTheDevicePageWhichSignsInInstead)
{
    // The account starts with devices 41 and 42, which use up its places and make the sign-in stop
    // at the device page.
    shapeAuth([](fake::AuthScenario &s) { s.accounts = {account("bob@example.com", "secret12", {41, 42})}; });
    startSignin();
    app::LoginPage *page = openLogin();
    ASSERT_NE(page, nullptr);
    signInWith(page, QStringLiteral("bob@example.com"), QStringLiteral("secret12"));
    app::UnbindPage *devices = waitPage<app::UnbindPage>();
    ASSERT_NE(devices, nullptr);
    EXPECT_TRUE(devices->signInMode());
    ASSERT_EQ(devices->devices().size(), 2);
    // The login page must not stay busy underneath, although the sign-in has not finished: the
    // device page carries on from here.
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(stored("username"), QStringLiteral("bob@example.com")) << "stored before the device page";
    QList<QPushButton *> buttons = shownChildren<QPushButton>(devices, "unbindButton");
    ASSERT_EQ(buttons.size(), 2);
    shot(QStringLiteral("unbind-sign-in"));

    // The first button belongs to device 41, the first in the account's list.
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    // Looked for before the sign-in is awaited, since the overlay goes away when the retry ends.
    EXPECT_TRUE(spinUntil([&] { return root->findChild<QWidget *>("loadingOverlay") != nullptr; }))
        << "the retry shows its progress over the pages";
    ASSERT_TRUE(spinUntil([&] { return users().isSignedIn(); }, 20s));
    ASSERT_TRUE(spinUntil([&] { return topRoute() == "home"; }, 20s)) << "the device and login pages close";
    // The retry's sign-in names the device that gives way. The service then turns [41, 42] into 42
    // followed by the new device, so the size stays 2 and 42 moves to the front.
    EXPECT_EQ(lastSignInTid(), "41");
    const auto remaining = auth->account("bob@example.com")->deviceIds;
    ASSERT_EQ(remaining.size(), 2u);
    EXPECT_EQ(remaining.front(), 42) << "device 41 gave its place";
    EXPECT_EQ(recordingAnalytics()->eventNames().count("device_unbind"), 1);
}

TEST_P(LoginPageTest, RememberedCredentialsFillTheFieldsAndHideThePassword)
{
    startSignin();
    remember(QStringLiteral("bob@example.com"), QStringLiteral("secret12"));
    app::LoginPage *page = openLogin();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->accountField()->text(), QStringLiteral("bob@example.com"));
    EXPECT_EQ(page->passwordField()->text(), QStringLiteral("secret12"));
    EXPECT_TRUE(page->rememberedPassword());
    EXPECT_FALSE(page->passwordField()->eyeButton()->isEnabled()) << "a remembered password is never shown";
    EXPECT_EQ(page->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
    // With both fields filled the focus goes to the button, whereas an empty page starts in the
    // account field. That is what lets a single Enter sign in below.
    EXPECT_TRUE(page->loginButton()->hasFocus());
    shot(QStringLiteral("login-remembered"));

    // Enter on the focused button signs in.
    QTest::keyClick(page->loginButton(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return users().isSignedIn(); }, 20s));
}

// One key pressed in a field that holds a remembered password, and the text the field must have
// afterwards.
struct FirstKeyCase {
    const char *name;
    Qt::Key key;
    const char *text;
    const char *expected;
};

class RememberedPasswordTest : public SigninTest {};

TEST_P(RememberedPasswordTest, FirstKeyReplacesTheWholePassword)
{
    const FirstKeyCase cases[] = {
        {"letter", Qt::Key_X, "x", "x"},
        {"backspace", Qt::Key_Backspace, "", ""},
    };
    startSignin();
    for (const FirstKeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Stored again in each round, so that each new page starts from the same remembered
        // password.
        remember(QStringLiteral("bob@example.com"), QStringLiteral("secret12"));
        app::LoginPage *page = openLogin();
        ASSERT_NE(page, nullptr);
        QLineEdit *password = page->passwordField()->lineEdit();
        // The page opens with the focus on the sign-in button, so the password field has to be
        // given it first.
        password->setFocus();
        settle();
        QTest::keyClick(password, c.key);
        settle();
        // The key acts on the password as a whole: "secret12" becomes "x" and not "secret12x", and
        // Backspace leaves nothing instead of "secret1". Otherwise part of the hidden password
        // would remain and could be revealed with the eye button.
        EXPECT_EQ(password->text(), QString::fromLatin1(c.expected));
        EXPECT_FALSE(page->rememberedPassword());
        EXPECT_TRUE(page->passwordField()->eyeButton()->isEnabled()) << "a typed password may be shown";
        QTest::mouseClick(page->passwordField()->eyeButton(), Qt::LeftButton);
        EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
        // Takes the login page away, so the next round opens a new one that reads the store again.
        app::appRootView().router()->pop();
        settle();
    }
}

// The app's own navigation (the code page after a sign-up) may hand over credentials.
TEST_P(LoginPageTest, RouteArgumentsWinOverTheRememberedOnes)
{
    startSignin();
    // The stored pair differs from the handed-over pair in both parts, so a mix of the two would
    // be noticed as well.
    remember(QStringLiteral("bob@example.com"), QStringLiteral("secret12"));
    app::LoginPage *page = openLogin(QVariantMap{{"name", "carol"}, {"password", "from-link"}});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->accountField()->text(), QStringLiteral("carol"));
    EXPECT_EQ(page->passwordField()->text(), QStringLiteral("from-link"));
    EXPECT_TRUE(page->rememberedPassword()) << "a password that was not typed stays hidden";
}

// A link may open the login page, in either form, but never fills in an account or a password: a crafted
// link would otherwise sign the user in to someone else's account with a hidden password.
TEST_P(LoginPageTest, ALinkFillsInNoCredentials)
{
    startSignin();
    remember(QStringLiteral("bob@example.com"), QStringLiteral("secret12"));
    // The first link carries the values as plain query items of the login path, the second as
    // login- items of a push link. Each form has its own names, so each has to be tried.
    for (const char *link : {"mirrowvpn:///login?name=mallory&password=stolen",
                             "mirrowvpn:///push?push=login&login-name=mallory&login-password=stolen"}) {
        SCOPED_TRACE(link);
        app::handleAppLink(app::appRootView().navigation(), QUrl(QString::fromLatin1(link)), false);
        app::LoginPage *page = waitPage<app::LoginPage>();
        ASSERT_NE(page, nullptr);
        // Waits for any account name, not for the expected one: a name taken from the link would
        // end the wait too and then fail the comparison below.
        ASSERT_TRUE(spinUntil([&] { return !page->accountField()->text().isEmpty(); }));
        settle();
        EXPECT_EQ(page->accountField()->text(), QStringLiteral("bob@example.com")) << "the user's own account";
        EXPECT_EQ(page->passwordField()->text(), QStringLiteral("secret12"));
        app::appRootView().router()->pop();
        settle();
    }
}

// Where no desktop secret store holds the items (the program's own encrypted file does), the account name
// is remembered but never the password, and one an earlier run left there goes. In the secret store the
// password is remembered until the user signs out, which keeps the name.
TEST_P(LoginPageTest, ThePasswordIsRememberedOnlyInTheDesktopsSecretStore)
{
    startSignin();
    app::installPageServices();
    const struct {
        const char *name;
        bool systemStore;
    } cases[] = {{"own_file", false}, {"secret_store", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The kind of store is switched before anything is written, so the page meets the old
        // credentials under the rule being tested.
        platform.secureStorage->systemStore = c.systemStore;
        // Puts a password into the store even where the app would not keep one, as an earlier run
        // might have left it.
        remember(QStringLiteral("old@example.com"), QStringLiteral("left-behind"));
        closeDialogs();
        // The sign-out of the round before may leave pages open. Popping stops at home, or when
        // nothing is left to pop, so the loop ends either way.
        while (topRoute() != "home" && app::appRootView().router()->canPop()) {
            app::appRootView().router()->pop();
            settle();
        }
        app::LoginPage *page = openLogin();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(spinUntil([&] { return page->accountField()->text() == "old@example.com"; }));
        EXPECT_EQ(page->passwordField()->text(), c.systemStore ? QStringLiteral("left-behind") : QString());
        signInWith(page, QStringLiteral("bob@example.com"), QStringLiteral("secret12"));
        ASSERT_TRUE(spinUntil([&] { return users().isSignedIn(); }, 20s));
        ASSERT_TRUE(spinUntil([&] { return stored("username") == QStringLiteral("bob@example.com"); }));
        // In the program's own file the old "left-behind" has to be gone, not merely unused; in
        // the secret store it is replaced by "secret12".
        EXPECT_TRUE(spinUntil([&] {
            return stored("password") == (c.systemStore ? std::optional<QString>("secret12") : std::nullopt);
        }));

        // Signing out is part of each round: it shows what is forgotten and leaves the next round
        // signed out.
        openRoute(QStringLiteral("logout"));
        ASSERT_TRUE(spinUntil([&] { return !users().isSignedIn(); }, 20s));
        EXPECT_TRUE(spinUntil([&] { return !stored("password").has_value(); })) << "a sign-out forgets it";
        EXPECT_EQ(stored("username"), QStringLiteral("bob@example.com")) << "the name stays";
        settle();
    }
    platform.secureStorage->systemStore = true;
}

// A secure storage that does not answer at start (a locked secret service that cannot ask for its
// password): the user hears why and stays signed in once it answers, instead of being signed out silently.
TEST_P(LoginPageTest, AStoreThatDoesNotAnswerAtStartSaysSoAndKeepsTheSession)
{
    // Writes a session as an earlier run would have left it. This has to happen while the storage
    // still works, before failures is set.
    runTask(app::secureWrite("user", QString::fromUtf8(QJsonDocument(app::userToJson(signedInUser())).toJson()), 5,
                             secure));
    // From here the storage fails until failures is set back to 0 further down, which covers the
    // whole start.
    platform.secureStorage->failures = -1;
    startSignin();
    app::AppDialog *told = expectDialog("secureStorageUnreadableDialog");
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(titleOf(told), app::translate("secure_storage_unreadable_title"));
    EXPECT_TRUE(textOf(told).contains("secure storage unavailable")) << "the storage's own reason";
    shot(QStringLiteral("secure-storage-unreadable"));
    EXPECT_FALSE(users().isSignedIn());
    // The storage works again before the dialog is closed, so a read that follows the closing
    // succeeds. No credentials are typed in this test, so the session can come from nothing but
    // the stored record.
    platform.secureStorage->failures = 0;
    closeDialogs();
    EXPECT_TRUE(spinUntil([&] { return users().isSignedIn(); }, 20s)) << "the session comes back";
}

// An account text, whether it calls for the explaining dialog first, and the name handed to the
// code page.
struct ResetCase {
    const char *name;
    const char *account;
    // True for a text that is neither an e-mail address nor a phone number, since a code cannot be
    // sent to it.
    bool dialog;
    const char *sentName;
};

class PasswordResetTest : public SigninTest {};

TEST_P(PasswordResetTest, ResetGoesToTheCodePageWithAContactOrExplainsFirst)
{
    const ResetCase cases[] = {
        {"email", " bob@example.com ", false, "bob@example.com"},
        {"phone", "13800138000", false, "13800138000"},
        {"user_name", "bobby_tables", true, ""},
    };
    startSignin();
    for (const ResetCase &c : cases) {
        SCOPED_TRACE(c.name);
        app::LoginPage *page = openLogin();
        ASSERT_NE(page, nullptr);
        typeInto(page->accountField()->lineEdit(), QString::fromLatin1(c.account));
        QTest::mouseClick(page->findChild<QPushButton *>("forgot_password_button"), Qt::LeftButton);
        settle();
        if (c.dialog) {
            app::AppDialog *explain = expectDialog("passRecoveryDialog");
            ASSERT_NE(explain, nullptr);
            EXPECT_EQ(titleOf(explain), app::translate("pass_recovery"));
            shot(QStringLiteral("login-pass-recovery"));
            // Closing it does nothing; Continue opens the code page.
            QTest::mouseClick(explain->closeIcon(), Qt::LeftButton);
            settle();
            EXPECT_EQ(topRoute(), "login");
            // The closed dialog is finished with, so the reset is pressed again and the new dialog
            // is fetched into the same pointer.
            QTest::mouseClick(page->findChild<QPushButton *>("forgot_password_button"), Qt::LeftButton);
            explain = expectDialog("passRecoveryDialog");
            ASSERT_NE(explain, nullptr);
            QTest::mouseClick(explain->button(), Qt::LeftButton);
        }
        ASSERT_TRUE(spinUntil([&] { return topRoute() == "code"; }));
        // The route's extra data is what the code page is opened with: its purpose, the contact
        // and the page it was reached from.
        const QVariantMap extra = app::appRootView().router()->currentState().extra.toMap();
        EXPECT_EQ(extra.value("type").toString(), "pass_set");
        EXPECT_EQ(extra.value("name").toString(), QString::fromLatin1(c.sentName));
        EXPECT_EQ(extra.value("prev").toString(), "login");
        // Two pages are open, the code page above the login page, so two pops are needed to reach
        // home. Each one settles before the next.
        app::appRootView().router()->pop();
        settle();
        app::appRootView().router()->pop();
        settle();
    }
}

TEST_P(LoginPageTest, RecoveredNameFillsTheAccountAndEmptiesThePassword)
{
    // One full name and one masked with bullets: the first can be filled in, the second is no
    // usable account name.
    accountState->edit([](fake::AccountScenario &s) { s.contactNames = {"bobby", "b\u2022\u2022\u2022y"}; });
    startSignin();
    // Gives the login page a password that belongs to another account, which must not survive when
    // the recovered name is filled in.
    remember(QStringLiteral("bob@example.com"), QStringLiteral("secret12"));
    app::LoginPage *page = openLogin();
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->findChild<QPushButton *>("recover_username_button"), Qt::LeftButton);
    app::RecoverUsernamePage *recovery = waitPage<app::RecoverUsernamePage>();
    ASSERT_NE(recovery, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !recovery->loading() && recovery->names().size() == 2; }));
    EXPECT_EQ(recovery->selected(), QStringLiteral("bobby"));
    // The list's button is laid out on a later turn of the loop than the names arrive.
    QPushButton *button = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (button = shownChild<QPushButton>(recovery, "recoveredLoginButton")) != nullptr; }));
    EXPECT_EQ(button->text(), app::translateFirst({"login_pre_filled_cred", "go_to_login_btn"}));
    recovery->select(1);
    settle();
    // Fetched again after the selection changed, as laying out the list may have replaced the
    // button.
    button = shownChild<QPushButton>(recovery, "recoveredLoginButton");
    EXPECT_EQ(button->text(), app::translate("go_to_login_btn")) << "a masked name is not filled in";
    recovery->select(0);
    settle();
    shot(QStringLiteral("recover-username"));

    QTest::mouseClick(shownChild<QPushButton>(recovery, "recoveredLoginButton"), Qt::LeftButton);
    // The pointer from before the recovery is used on purpose: the recovery page returns to the
    // login page that was already open and fills that one.
    ASSERT_TRUE(spinUntil([&] { return topRoute() == "login" && page->accountField()->text() == "bobby"; }));
    EXPECT_EQ(page->passwordField()->text(), QString());
    EXPECT_TRUE(spinUntil([&] { return page->passwordField()->lineEdit()->hasFocus(); }));
}

TEST_P(LoginPageTest, FailedRecoveryShowsTheEmptyListWithoutADialog)
{
    startSignin();
    // The body is a well-formed answer whose data reports a failure, so the page has to read the
    // status and can't rely on the request having failed.
    fake::HttpScenario refusal;
    refusal.rawBody = R"({"data":{"status":"fail","reason":"nothing here"}})";
    service.setScenario("/api/v3/users/contact/get", refusal);
    openRoute(QStringLiteral("recoverUsername"));
    app::RecoverUsernamePage *recovery = waitPage<app::RecoverUsernamePage>();
    ASSERT_NE(recovery, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !recovery->loading(); }, 20s));
    EXPECT_TRUE(recovery->names().isEmpty());
    // The empty list's line shows once the page has laid itself out again: the shot waits for it.
    EXPECT_TRUE(spinUntil([&] { return shownChild<QLabel>(recovery, "recoveredEmpty") != nullptr; }));
    // The failure shows on the page alone; its reason must not open a dialog as a refused sign-in
    // does.
    EXPECT_TRUE(dialogs().isEmpty());
    shot(QStringLiteral("recover-username-empty"));
    // Opened by name from elsewhere, the button is not there to fill anything; going back closes it.
    app::appRootView().router()->pop();
    settle();
    EXPECT_EQ(topRoute(), "home");
}

// An account left by the last sign-in, one typed now, and the effect on the store and on the
// notice count.
struct StoreCase {
    const char *name;
    // What the last sign-in left; none: nothing.
    const char *before;
    const char *typed;
    // The expected stored form, which differs from the typed text where a phone number is
    // normalised.
    const char *stored;
    // True when the typed account is not the one remembered before, which includes having none
    // remembered.
    bool countReset;
};

// Derived from SigninBase because the test parameter is a StoreCase here; it therefore starts the
// app itself, with one fixed argument.
class RememberedAccountTest : public SigninBase, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(RememberedAccountTest, StoresTheAccountAndRestartsTheNoticeCountForAnother)
{
    const StoreCase &c = GetParam();
    start("mirrow");
    if (c.before) {
        ASSERT_TRUE(runTask(app::secureWrite(QStringLiteral("username"), QString::fromUtf8(c.before), 5, secure)));
    }
    // A starting value other than 0 lets the two outcomes be told apart: 3 stays for the same
    // account, 0 follows for another.
    runTask(preferences->prefsSetInt(QStringLiteral("homeNoticePopupCount"), 3));
    openRoute(QStringLiteral("login"));
    app::LoginPage *page = waitPage<app::LoginPage>();
    ASSERT_NE(page, nullptr);
    signInWith(page, QString::fromUtf8(c.typed), QStringLiteral("secret12"));
    ASSERT_TRUE(spinUntil([&] { return users().isSignedIn(); }, 20s));
    ASSERT_TRUE(spinUntil([&] { return stored("username") == QString::fromUtf8(c.stored); }));
    const qint64 expected = c.countReset ? 0 : 3;
    // The stored count is optional, and a missing one does not equal 0, so a restart has to write
    // 0 and not just remove the entry. The failure message shows a missing count as -1.
    EXPECT_TRUE(spinUntil([&] { return preferences->prefsGetInt("homeNoticePopupCount") == expected; }))
        << preferences->prefsGetInt("homeNoticePopupCount").value_or(-1);
}

// Accounts are compared in their stored form: "138 0013 8000" loses its blanks and gains +86,
// giving +8613800138000, which equals the remembered number and leaves the count at 3. "+7 916 123
// 4567" keeps its own code and loses just the blanks.
INSTANTIATE_TEST_SUITE_P(
    Login, RememberedAccountTest,
    ::testing::Values(StoreCase{"first_account", nullptr, "bob@example.com", "bob@example.com", true},
                      StoreCase{"same_account_again", "bob@example.com", "bob@example.com", "bob@example.com", false},
                      StoreCase{"phone_is_stored_in_international_form", nullptr, "+86 138 0013 8000",
                                "+8613800138000", true},
                      // The same number typed another way is the same account.
                      StoreCase{"phone_typed_another_way_again", "+8613800138000", "138 0013 8000", "+8613800138000",
                                false},
                      // A number of another country signs in as itself and is remembered with its own code.
                      StoreCase{"phone_of_another_country", nullptr, "+7 916 123 4567", "+79161234567", true}),
    testsupport::ByName{});

TEST_P(LoginPageTest, NodeRegionMaskingOffersNoWayBack)
{
    startSignin();
    app::LoginPage *plain = openLogin();
    ASSERT_NE(plain, nullptr);
    // Shows first that the back button can be found under this name; without it, the null expected
    // for the masked page could come from a wrong name.
    EXPECT_NE(shownChild<QToolButton>(plain, "appBarBack"), nullptr);
    app::appRootView().router()->pop();
    settle();
    // Set after the first page is gone, so the page opened next is the one built with masking on.
    app::RemoteConfig::instance().derived().nodeRegionMasking = true;
    app::LoginPage *masked = openLogin();
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(shownChild<QToolButton>(masked, "appBarBack"), nullptr);
    shot(QStringLiteral("login-masked"));
}

TEST_P(LoginPageTest, EnterInTheAccountFieldMovesOnToThePassword)
{
    startSignin();
    app::LoginPage *page = openLogin();
    ASSERT_NE(page, nullptr);
    QLineEdit *account = page->accountField()->lineEdit();
    // The unfinished domain "gm" brings up the suggestions, which the first Enter depends on:
    // while they are visible, it completes the text and leaves the focus where it is.
    typeInto(account, QStringLiteral("ann@gm"));
    ASSERT_TRUE(page->accountField()->suggestionsVisible());
    QTest::keyClick(account, Qt::Key_Return);
    EXPECT_EQ(account->text(), QStringLiteral("ann@gmail.com")) << "Enter first takes the suggestion";
    EXPECT_TRUE(account->hasFocus());
    // With the suggestion taken, the same key now moves the focus on.
    QTest::keyClick(account, Qt::Key_Return);
    EXPECT_TRUE(spinUntil([&] { return page->passwordField()->lineEdit()->hasFocus(); }));
    EXPECT_FALSE(page->busy()) << "the account field's Enter does not sign in";
}

// GoogleTest runs a TEST_P suite only through an instantiation, so a new fixture built on
// SigninTest needs its own line here.
INSTANTIATE_TEST_SUITE_P(Skins, LoginPageTest, ::testing::ValuesIn(kSigninSkins), testsupport::ByName{});
INSTANTIATE_TEST_SUITE_P(Skins, RememberedPasswordTest, ::testing::ValuesIn(kSigninSkins), testsupport::ByName{});
INSTANTIATE_TEST_SUITE_P(Skins, PasswordResetTest, ::testing::ValuesIn(kSigninSkins), testsupport::ByName{});

}  // namespace
}  // namespace mirrow::test
