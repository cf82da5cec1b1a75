// The register page in the real root view, opened through the router, with the real UserModel against
// the fake service on 127.0.0.1, in both skins: the field of each account type, and sign-up and password set
// to the signed-in end.
#include "register_page_fixture.h"

#include "support/skin_look.h"
#include "ui/shell/tree_navigation.h"

namespace mirrow::test {
namespace {

using app::PhoneNumberValue;
using app::RegisterPage;


// One row of route arguments and configuration, with what the page must settle on. The first two
// data fields are the input; the ones after them are expectations, so a new row has to be worked
// out from the page's rules and not copied from its own arguments.
struct FieldCase {
    const char *name;
    QVariantMap params;
    QHash<QString, QString> config;
    // Expected type once the page has settled, which may differ from the accType asked for: the
    // password reset row asks for a phone with phone sign-up switched on and still expects email.
    QString accountType;
    // The account field's object name and the text it shows.
    QString field;
    // Empty where the argument must not be carried over: with phone switched off, the number does
    // not turn up in the email field. The password reset row does show it, as the bare digits
    // 13800138000.
    QString shown;
    // Whether the referral field and the newsletter row show. False just for the password reset,
    // which creates no account.
    bool signUpExtras;
};

// Defined above both tables because their initialisers copy it, and objects in one source file are
// initialised in the order of their definition.
const QVariant kPhoneArgument = QVariant::fromValue(kChinaMobile);

// The row name goes into the test name and the screenshot name, so it has to be unique in the
// table.
const FieldCase kFieldCases[] = {
    {"email", {{"name", "ann@example.com"}, {"accType", "email"}}, {}, "email", "email_field", "ann@example.com", true},
    {"phone", {{"phone", kPhoneArgument}, {"accType", "phone"}}, {{"phone_register_status", "true"}}, "phone", "phone_field",
     "13800138000", true},
    {"username", {{"username", "swift_fox"}, {"accType", "username"}}, {{"username_register_status", "true"}}, "username",
     "username_field", "swift_fox", true},
    {"phone_switched_off_is_email", {{"phone", kPhoneArgument}}, {}, "email", "email_field", "", true},
    {"password_reset_of_a_phone", {{"type", "pass_set"}, {"accType", "phone"}, {"phone", kPhoneArgument}},
     {{"phone_register_status", "true"}}, "email", "email_field", "13800138000", false},
};

// The tuple order, skin first and row second, must match the order of the generators given to
// Combine at the instantiation.
class RegisterFieldTest : public RegisterFixture, public ::testing::WithParamInterface<std::tuple<SkinRun, FieldCase>> {
protected:
    // The skin comes out of the tuple here, so the base fixture needs to know nothing about the
    // rows.
    SkinRun skin() const override { return std::get<0>(GetParam()); }
};

// Opens the page once per row and skin, waits for the account type to settle, then checks the
// field by its concrete widget class, the parts that depend on the type, and the fonts.
TEST_P(RegisterFieldTest, AccountTypeShowsItsFieldReadOnly)
{
    const FieldCase &row = std::get<1>(GetParam());
    // Goes in before the page opens: the refresh fails here, so the page works from whatever
    // configuration is already in hand.
    setConfig(row.config);
    RegisterPage *page = openRegister(row.params);
    ASSERT_NE(page, nullptr);
    // Once the configuration refresh has ended (here it fails and the configuration in hand applies).
    ASSERT_TRUE(spinUntil([&] { return page->state().accountType == row.accountType && !page->state().captchaLoading; },
                          std::chrono::seconds(10)));
    // The named widget may be the account field itself or sit inside it; the username line edit is
    // looked up as a child further down.
    EXPECT_TRUE(page->accountField()->objectName() == row.field || page->accountField()->findChild<QWidget *>(row.field))
        << "no " << row.field.toStdString();
    // The widget class picks the branch. A wrong class with the right name would fall through to
    // the username branch and fail there on the missing line edit.
    if (auto *email = qobject_cast<app::EmailCompletionField *>(page->accountField())) {
        // Polled, while the phone and username texts are read once.
        EXPECT_TRUE(spinUntil([&] { return email->text() == row.shown; }));
        EXPECT_TRUE(email->lineEdit()->isReadOnly());
    } else if (auto *phone = qobject_cast<app::PhoneInput *>(page->accountField())) {
        EXPECT_EQ(phone->numberField()->text(), row.shown);
        // The phone input is locked by disabling the whole widget, where the email and username
        // fields stay enabled and have a read-only line edit.
        EXPECT_FALSE(phone->isEnabled());
    } else {
        auto *name = page->accountField()->findChild<QLineEdit *>("username_field");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), row.shown);
        EXPECT_TRUE(name->isReadOnly());
    }
    // isVisibleTo asks whether the widget would show if the page did, so the answer does not
    // depend on the state of the window around the page.
    EXPECT_EQ(page->referralField()->isVisibleTo(page), row.signUpExtras);
    // The row may not exist at all. The null check comes first, so a missing row counts as hidden.
    EXPECT_EQ(page->newsletterRow() != nullptr && page->newsletterRow()->isVisibleTo(page), row.signUpExtras);
    // The captcha and the resend button exclude each other: a username has no address to send a
    // code to, so it gets the captcha and the other types get the button.
    const bool captcha = row.accountType == "username";
    EXPECT_EQ(page->captcha()->isVisibleTo(page), captcha);
    EXPECT_EQ(page->resendButton()->isVisibleTo(page), !captcha);
    // The type argument doubles as the translation key of the button, so the password reset row
    // reads the text of pass_set.
    EXPECT_EQ(page->submitButton()->text(), app::translate(page->args().type));
    // Its heading and labels are made bold before the page joins the window, in the skin's typeface still.
    for (const char *name : {"registerTitle", "registerAccountLabel"}) {
        SCOPED_TRACE(name);
        auto *label = page->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(fontFamiliesOf(label), skinFontFamilies());
        EXPECT_TRUE(label->font().bold());
    }
    shot(QStringLiteral("register_page_%1").arg(QString::fromLatin1(row.name)));
}

// Combine runs each row in each skin. GoogleTest requires the generated names to be unique, which
// is why both the row and the skin go into them.
INSTANTIATE_TEST_SUITE_P(Rows, RegisterFieldTest, ::testing::Combine(::testing::ValuesIn(kSkins), ::testing::ValuesIn(kFieldCases)),
                         [](const ::testing::TestParamInfo<std::tuple<SkinRun, FieldCase>> &row) {
                             return testsupport::caseName(std::string(std::get<1>(row.param).name) + "_" +
                                                          std::get<0>(row.param).name);
                         });

// --- Sign-up ---------------------------------------------------------------------------------------------

struct SignUpCase {
    const char *name;
    QVariantMap params;
    QHash<QString, QString> config;
    // The name as the service receives it: the phone number has its country code but no plus sign,
    // 8613800138000.
    std::string sentName;
    std::string sentType;
    // The name kept on this device after sign-up. For a phone it has the plus sign,
    // +8613800138000, unlike the form that is sent.
    QString remembered;
};

const SignUpCase kSignUpCases[] = {
    {"email", {{"name", "ann@example.com"}, {"accType", "email"}}, {}, "ann@example.com", "email", "ann@example.com"},
    {"phone", {{"phone", kPhoneArgument}, {"accType", "phone"}}, {{"phone_register_status", "true"}}, "8613800138000", "phone",
     "+8613800138000"},
    {"username", {{"username", "swift_fox"}, {"accType", "username"}}, {{"username_register_status", "true"}}, "swift_fox",
     "username", "swift_fox"},
};

// The rows share one test body, so session, pages and recorded calls carry over from row to row;
// the steps at the start and end of the loop bring the session and the page stack back to a known
// state.
TEST_P(RegisterPageTest, SignUpSignsInRemembersTheAccountAndReturnsToPrev)
{
    for (const SignUpCase &row : kSignUpCases) {
        SCOPED_TRACE(row.name);
        // A row ends signed in, so the next one has to sign out first. The first row skips this.
        if (users().isSignedIn()) {
            runTask(users().signOut());
            settle();
        }
        setConfig(row.config);
        // The row's name is part of the message, so the dialog text checked below cannot have come
        // from another row.
        setConfig({{"register_success_msg", QString("Welcome aboard, %1").arg(row.name)}});
        app::openRoute(QStringLiteral("nodes"), app::rootNavigatorKey().currentContext());
        // The register page must open on top of nodes, because prev names that page and the check
        // of the page stack at the end relies on it.
        ASSERT_TRUE(spinUntil([&] { return pageNames().endsWith("nodes"); }));
        QVariantMap params = row.params;
        params.insert("prev", "nodes");
        RegisterPage *page = openRegister(params);
        ASSERT_NE(page, nullptr);
        // The form is filled after the type has settled, since the type decides which account
        // field the page has.
        ASSERT_TRUE(spinUntil([&] { return page->state().accountType == QString::fromStdString(row.sentType); }));
        // The code is issued under the name the service will see, so for the phone row that is the
        // form without the plus sign.
        issueCode(row.sentName);
        fillForm(page, "s3cret-pass");
        // The spaces around the code are deliberate: the service must receive FRIEND7 without
        // them.
        type(page->referralField(), " FRIEND7 ");
        // Marketing consent starts unticked: the user ticks it.
        ASSERT_FALSE(page->newsletterRow()->checkbox()->isChecked());
        QTest::mouseClick(page->newsletterRow()->checkbox(), Qt::LeftButton);
        ASSERT_TRUE(page->newsletterRow()->checkbox()->isChecked());
        // Busy from the tap on: the fake service may answer before a settle of the event loop ends.
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        // Read before the event loop gets another turn, so a quick answer cannot have ended the
        // submission yet.
        EXPECT_TRUE(page->state().submitting);
        settle();

        app::AppDialog *done = waitDialog({}, std::chrono::seconds(20));
        ASSERT_NE(done, nullptr) << "no success dialog";
        EXPECT_EQ(titleOf(done), app::translate("register_success_title"));
        EXPECT_EQ(textOf(done), QString("Welcome aboard, %1").arg(row.name)) << "the remote message wins";
        EXPECT_FALSE(page->state().submitting) << "the spinner ends before the dialog";
        EXPECT_TRUE(users().isSignedIn());
        EXPECT_EQ(stored("username"), row.remembered);
        EXPECT_EQ(stored("password"), QString("s3cret-pass"));

        const std::vector<fake::FakeCall> signUps = callsTo("/api/v3/user/signup");
        ASSERT_FALSE(signUps.empty());
        // The loop clears no recorded calls, so the last sign-up is the one that belongs to this
        // row. The reference stays valid because signUps is a named local.
        const fake::Json &fields = signUps.back().fields;
        EXPECT_EQ(fields.textOf("name"), row.sentName);
        EXPECT_EQ(fields.textOf("type"), row.sentType);
        EXPECT_EQ(fields.textOf("code"), kIssuedCode);
        EXPECT_EQ(fields.textOf("invitation_code"), "FRIEND7") << "the referral code is trimmed";
        EXPECT_NE(fields.find("newsletter"), nullptr) << "the ticked box is sent";
        // One picture is enough, and the file name does not contain the row.
        if (std::string(row.name) == "email")
            shot("register_page_success_dialog");

        acknowledge(done);
        // The register page and the page it returns to close; home is under them.
        EXPECT_TRUE(spinUntil([&] { return pageNames() == QStringList{"home"}; })) << pageNames().join(",").toStdString();
    }
    // Checked once after the loop, so it shows that the event was logged, not that each row logged
    // it.
    EXPECT_TRUE(events().contains("sign_up"));
}

// The counterpart of the full sign-up: no prev, no referral and an unticked box. Optional fields
// must be absent from the request, not sent empty.
TEST_P(RegisterPageTest, EmptyReferralAndUncheckedNewsletterAreNotSentAndOnlyTheRegisterPageCloses)
{
    app::openRoute(QStringLiteral("nodes"), app::rootNavigatorKey().currentContext());
    ASSERT_TRUE(spinUntil([&] { return pageNames().endsWith("nodes"); }));
    RegisterPage *page = openRegister({{"name", "bo@example.com"}, {"sub", "false"}});
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->newsletterRow()->checkbox()->isChecked());
    issueCode("bo@example.com");
    fillForm(page, "another-pass");
    submit(page);
    app::AppDialog *done = waitDialog({}, std::chrono::seconds(20));
    ASSERT_NE(done, nullptr);
    // No register_success_msg is configured here, so the dialog falls back to the translated text.
    EXPECT_EQ(textOf(done), app::translate("register_success_msg"));
    // Copied, so the fields do not depend on how long the list returned by callsTo lives.
    const fake::Json fields = callsTo("/api/v3/user/signup").back().fields;
    // A null result from find means the key was not sent; an empty value would still be found.
    EXPECT_EQ(fields.find("invitation_code"), nullptr);
    EXPECT_EQ(fields.find("newsletter"), nullptr);
    acknowledge(done);
    // The default return target is the register page itself.
    EXPECT_TRUE(spinUntil([&] { return pageNames() == (QStringList{"home", "nodes"}); })) << pageNames().join(",").toStdString();
}

// Two launch values arrive through the clipboard at different times: u before the page opens,
// which fills the referral field, and channel while it is open, which must still reach the sign-up
// request.
TEST_P(RegisterPageTest, LaunchParametersFillAnEmptyReferralAndGiveTheChannelFoundAtSubmission)
{
    platform.clipboard->content = QStringLiteral("u=LAUNCH7");
    RegisterPage *page = openRegister({{"name", "gus@example.com"}});
    ASSERT_NE(page, nullptr);
    // The code reaches the field some time after the page has opened, so the test waits for it.
    ASSERT_TRUE(spinUntil([&] { return page->referralField()->text() == "LAUNCH7"; }));

    // A code submitted with Enter in a sign-up moves on to the referral field.
    QApplication::setActiveWindow(root.get());
    fillForm(page, "s3cret-pass");
    // In a sign-up, Enter here moves the focus and sends nothing. In a password set the same key
    // submits the form, as a later test checks.
    QTest::keyClick(page->codeField(), Qt::Key_Return);
    // A widget has focus only in the active window, hence the activation of the root view above.
    EXPECT_TRUE(page->referralField()->hasFocus());
    EXPECT_FALSE(page->state().submitting);

    // No channel was known while the page was open; one copied since is found when the form is sent.
    platform.clipboard->content = QStringLiteral("channel=late_store");
    // Issuing the code this late is enough, because the Enter key above submitted nothing.
    issueCode("gus@example.com");
    submit(page);
    app::AppDialog *done = waitDialog({}, std::chrono::seconds(20));
    ASSERT_NE(done, nullptr);
    const fake::Json fields = callsTo("/api/v3/user/signup").back().fields;
    EXPECT_EQ(fields.textOf("signupChannel"), "late_store");
    // The referral filled in earlier survives, although the clipboard no longer holds it.
    EXPECT_EQ(fields.textOf("invitation_code"), "LAUNCH7");
    acknowledge(done);
}

// A referral given by the route takes precedence over the one found at launch, whichever becomes
// known first.
TEST_P(RegisterPageTest, RouteReferralIsNeverReplacedByTheLaunchCode)
{
    platform.clipboard->content = QStringLiteral("u=LAUNCH7");
    RegisterPage *page = openRegister({{"name", "hal@example.com"}, {"referral", "ROUTE9"}});
    ASSERT_NE(page, nullptr);
    // The launch parameters have been read once the launch code is known.
    ASSERT_TRUE(spinUntil([&] { return app::LaunchParams::values().value("u") == "LAUNCH7"; }));
    // Gives a late replacement of the field the chance to happen, so the check below would catch
    // it.
    settle();
    EXPECT_EQ(page->referralField()->text(), "ROUTE9");
}

// With the referral field hidden there is nothing to move on to, so Enter in the code field
// submits. The new password must end up both in the service's account and in the stored sign-in.
TEST_P(RegisterPageTest, PasswordSetByEnterInTheCodeFieldSignsInWithTheNewPassword)
{
    addAccount("ann@example.com", "old-password");
    RegisterPage *page = openRegister({{"type", "pass_set"}, {"name", "ann@example.com"}});
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->referralField()->isVisibleTo(page));
    issueCode("ann@example.com");
    fillForm(page, "new-password");
    shot("register_page_pass_set");
    QTest::keyClick(page->codeField(), Qt::Key_Return);
    settle();
    app::AppDialog *done = waitDialog({}, std::chrono::seconds(20));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(titleOf(done), app::translate("pass_set_succuss_title"));
    EXPECT_EQ(auth->account("ann@example.com")->password, "new-password");
    EXPECT_TRUE(users().isSignedIn());
    EXPECT_EQ(stored("username"), QString("ann@example.com"));
    EXPECT_EQ(stored("password"), QString("new-password"));
    acknowledge(done);
    EXPECT_TRUE(spinUntil([&] { return pageNames() == QStringList{"home"}; }));
    // A password set is logged as a login, where the sign-up test looks for sign_up.
    EXPECT_TRUE(events().contains("login"));
}

// The new password is set, but the account is signed in on as many devices as it may use: the user hears
// that the password was set, then gives up a device's place on the device page and is signed in there.
TEST_P(RegisterPageTest, PasswordSetAtTheDeviceLimitSaysItWasSetAndGoesOnToTheDevicePage)
{
    fake::AuthScenario scenario = auth->scenario();
    // Devices 41 and 42 are already signed in and take up the account's places, so the sign-in
    // after the password set is refused.
    fake::AuthAccount account = fake::authAccount("ann@example.com", "old-password", {41, 42});
    account.email = "ann@example.com";
    scenario.accounts.push_back(account);
    auth->setScenario(scenario);
    RegisterPage *page = openRegister({{"type", "pass_set"}, {"name", "ann@example.com"}});
    ASSERT_NE(page, nullptr);
    issueCode("ann@example.com");
    fillForm(page, "new-password");
    QTest::keyClick(page->codeField(), Qt::Key_Return);
    settle();
    app::AppDialog *set = waitDialog({}, std::chrono::seconds(20));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(titleOf(set), app::translate("pass_set_succuss_title")) << "the password was set";
    // One dialog carries both outcomes: the title reports the password, the text the refused
    // sign-in.
    EXPECT_EQ(textOf(set), app::translate("device_limit_reached"));
    EXPECT_EQ(auth->account("ann@example.com")->password, "new-password");
    // The service already has the new password at this point, but no session exists until a device
    // gives up its place.
    EXPECT_FALSE(users().isSignedIn());
    shot("register_page_pass_set_device_limit");
    acknowledge(set);

    app::UnbindPage *devices = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        // The page is searched for in the whole widget tree and must be visible, because a match
        // in the tree need not be on screen.
        for (app::UnbindPage *candidate : root->findChildren<app::UnbindPage *>())
            if (candidate->isVisible())
                devices = candidate;
        return devices != nullptr;
    }, std::chrono::seconds(20)));
    EXPECT_TRUE(devices->signInMode());
    ASSERT_EQ(devices->devices().size(), 2);
    // Index 0 is device 41, whose absence is checked at the end. Sign-in then follows without
    // further input.
    devices->unbind(0);
    ASSERT_TRUE(spinUntil([&] { return users().isSignedIn(); }, std::chrono::seconds(20)))
        << "open: " << popupNames().join(", ").toStdString();
    app::AppDialog *done = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        // Matched by title, so another dialog that happens to be open is not taken. The title
        // equals that of the first dialog, which was acknowledged before the device page appeared.
        for (app::AppDialog *dialog : root->findChildren<app::AppDialog *>())
            if (dialog->isVisible() && titleOf(dialog) == app::translate("pass_set_succuss_title"))
                done = dialog;
        return done != nullptr;
    }, std::chrono::seconds(20))) << "open: " << popupNames().join(", ").toStdString();
    EXPECT_EQ(stored("username"), QString("ann@example.com"));
    acknowledge(done);
    EXPECT_TRUE(spinUntil([&] { return pageNames() == QStringList{"home"}; })) << pageNames().join(",").toStdString();
    const auto remaining = auth->account("ann@example.com")->deviceIds;
    // Checks the absence of 41 and not the length of the list, since the device that has just
    // signed in may have been added.
    EXPECT_EQ(std::count(remaining.begin(), remaining.end(), 41), 0) << "device 41 gave its place";
}

// Runs the RegisterPageTest cases once per skin; the field test has its own instantiation because
// its parameter is a tuple.
INSTANTIATE_TEST_SUITE_P(Skins, RegisterPageTest, ::testing::ValuesIn(kSkins),
                         testsupport::namedBy([](const SkinRun &run) { return std::string(run.name); }));

}  // namespace
}  // namespace mirrow::test

