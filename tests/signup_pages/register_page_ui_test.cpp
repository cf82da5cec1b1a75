// The register page in the real root view, opened through the router, with the real UserModel against
// the fake service on 127.0.0.1, in both skins: the field of each account type, sign-up and password set to
// the signed-in end, refusals with their dialog and the spinner ending, the code resend countdown, and the
// captcha row of user-name accounts.
#include "ui/signin/unbind_page.h"
#include "home/home_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>

#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "core/navigation/open_route.h"
#include "core/secure/secure_store.h"
#include "support/case_names.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/shell/widgets/checkbox_row.h"
#include "ui/signin/email_completion_field.h"
#include "ui/signin/password_field.h"
#include "ui/signup/phone_input.h"
#include "ui/signup/register_page.h"
#include "ui/signup/register_page_captcha.h"

namespace mirrow::test {
namespace {

using app::PhoneNumberValue;
using app::RegisterPage;

const std::string kIssuedCode = "012345";
const PhoneNumberValue kChinaMobile{"+8613800138000", "+86", "CN"};
// A 2 x 2 PNG: a picture the captcha box can decode.
const QString kCaptchaPicture = QStringLiteral(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==");

struct SkinRun {
    const char *appId;
    const char *name;
};
const SkinRun kSkins[] = {{"vesk", "alias"}, {"mirrow", "product"}};

// The home screen in one skin, ready to open the register page over it.
class RegisterFixture : public HomeTest {
protected:
    virtual SkinRun skin() const = 0;

    void SetUp() override
    {
        HomeTest::SetUp();
        // The status refresh after a sign-in keeps the token the sign-in handed out.
        setScenario([](fake::SessionScenario &s) { s.replyToken.clear(); });
        start(skin().appId);
    }

    void TearDown() override
    {
        app::UserModel::captchaImages().clear();
        HomeTest::TearDown();
    }

    RegisterPage *openRegister(const QVariantMap &params)
    {
        app::OpenRouteOptions options;
        options.params = params;
        app::openRoute(QStringLiteral("register"), app::rootNavigatorKey().currentContext(), options);
        RegisterPage *page = nullptr;
        spinUntil([&] {
            page = root->findChild<RegisterPage *>();
            return page && page->isVisible();
        });
        // The countdown moves only when a test steps it, whatever the machine's load.
        if (page)
            page->countdown().setTickInterval(std::chrono::hours(1));
        settle();
        return page;
    }

    // A code the service will accept for `name`, as if the code page had asked for it.
    void issueCode(const std::string &name)
    {
        std::lock_guard lock(auth->mutex());
        auth->pendingCodes()[name] = kIssuedCode;
    }

    void addAccount(const std::string &name, const std::string &password)
    {
        fake::AuthScenario scenario = auth->scenario();
        fake::AuthAccount account;
        account.name = name;
        account.password = password;
        if (name.find('@') != std::string::npos)
            account.email = name;
        scenario.accounts.push_back(account);
        auth->setScenario(scenario);
    }

    void refuse(const std::string &path, const std::string &reason)
    {
        fake::AuthScenario scenario = auth->scenario();
        scenario.refusals[path] = reason;
        auth->setScenario(scenario);
    }

    static void type(QLineEdit *field, const QString &text)
    {
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    void fillForm(RegisterPage *page, const QString &password, const QString &code = QString::fromStdString(kIssuedCode))
    {
        type(page->passwordField()->lineEdit(), password);
        type(page->codeField(), code);
    }

    void submit(RegisterPage *page)
    {
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        settle();
    }

    std::vector<fake::FakeCall> callsTo(const std::string &path) const
    {
        std::vector<fake::FakeCall> found;
        for (const fake::FakeCall &call : service.calls())
            if (call.endpoint == path)
                found.push_back(call);
        return found;
    }

    // Presses the open dialog's button and waits until it is gone.
    void acknowledge(app::AppDialog *dialog)
    {
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->button(), Qt::LeftButton);
        spinUntil([&] { return dialogs().isEmpty(); });
        settle();
    }

    QStringList pageNames() const
    {
        QStringList names;
        if (app::Navigator *shell = app::shellNavigatorKey().currentState())
            for (app::Route *route : shell->pages())
                names.append(route->name());
        return names;
    }

    std::optional<QString> stored(const QString &key) { return runTask(app::secureRead(key)); }

    bool idle(RegisterPage *page)
    {
        return spinUntil([&] { return !page->state().submitting; }, std::chrono::seconds(20));
    }

    void shot(const QString &name) { screenshot(root.get(), name + QStringLiteral("-") + QString::fromLatin1(skin().name)); }
};

class RegisterPageTest : public RegisterFixture, public ::testing::WithParamInterface<SkinRun> {
protected:
    SkinRun skin() const override { return GetParam(); }
};

// --- The field of each account type --------------------------------------------------------------------

struct FieldCase {
    const char *name;
    QVariantMap params;
    QHash<QString, QString> config;
    QString accountType;
    // The account field's object name and the text it shows.
    QString field;
    QString shown;
    bool signUpExtras;
};

const QVariant kPhoneArgument = QVariant::fromValue(kChinaMobile);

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

class RegisterFieldTest : public RegisterFixture, public ::testing::WithParamInterface<std::tuple<SkinRun, FieldCase>> {
protected:
    SkinRun skin() const override { return std::get<0>(GetParam()); }
};

TEST_P(RegisterFieldTest, AccountTypeShowsItsFieldReadOnly)
{
    const FieldCase &row = std::get<1>(GetParam());
    setConfig(row.config);
    RegisterPage *page = openRegister(row.params);
    ASSERT_NE(page, nullptr);
    // Once the configuration refresh has ended (here it fails and the configuration in hand applies).
    ASSERT_TRUE(spinUntil([&] { return page->state().accountType == row.accountType && !page->state().captchaLoading; },
                          std::chrono::seconds(10)));
    EXPECT_TRUE(page->accountField()->objectName() == row.field || page->accountField()->findChild<QWidget *>(row.field))
        << "no " << row.field.toStdString();
    if (auto *email = qobject_cast<app::EmailCompletionField *>(page->accountField())) {
        EXPECT_TRUE(spinUntil([&] { return email->text() == row.shown; }));
        EXPECT_TRUE(email->lineEdit()->isReadOnly());
    } else if (auto *phone = qobject_cast<app::PhoneInput *>(page->accountField())) {
        EXPECT_EQ(phone->numberField()->text(), row.shown);
        EXPECT_FALSE(phone->isEnabled());
    } else {
        auto *name = page->accountField()->findChild<QLineEdit *>("username_field");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), row.shown);
        EXPECT_TRUE(name->isReadOnly());
    }
    EXPECT_EQ(page->referralField()->isVisibleTo(page), row.signUpExtras);
    EXPECT_EQ(page->newsletterRow() != nullptr && page->newsletterRow()->isVisibleTo(page), row.signUpExtras);
    const bool captcha = row.accountType == "username";
    EXPECT_EQ(page->captcha()->isVisibleTo(page), captcha);
    EXPECT_EQ(page->resendButton()->isVisibleTo(page), !captcha);
    EXPECT_EQ(page->submitButton()->text(), app::translate(page->args().type));
    shot(QStringLiteral("register_page_%1").arg(QString::fromLatin1(row.name)));
}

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
    std::string sentName;
    std::string sentType;
    QString remembered;
};

const SignUpCase kSignUpCases[] = {
    {"email", {{"name", "ann@example.com"}, {"accType", "email"}}, {}, "ann@example.com", "email", "ann@example.com"},
    {"phone", {{"phone", kPhoneArgument}, {"accType", "phone"}}, {{"phone_register_status", "true"}}, "8613800138000", "phone",
     "+8613800138000"},
    {"username", {{"username", "swift_fox"}, {"accType", "username"}}, {{"username_register_status", "true"}}, "swift_fox",
     "username", "swift_fox"},
};

TEST_P(RegisterPageTest, SignUpSignsInRemembersTheAccountAndReturnsToPrev)
{
    for (const SignUpCase &row : kSignUpCases) {
        SCOPED_TRACE(row.name);
        if (users().isSignedIn()) {
            runTask(users().signOut());
            settle();
        }
        setConfig(row.config);
        setConfig({{"register_success_msg", QString("Welcome aboard, %1").arg(row.name)}});
        app::openRoute(QStringLiteral("nodes"), app::rootNavigatorKey().currentContext());
        ASSERT_TRUE(spinUntil([&] { return pageNames().endsWith("nodes"); }));
        QVariantMap params = row.params;
        params.insert("prev", "nodes");
        RegisterPage *page = openRegister(params);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(spinUntil([&] { return page->state().accountType == QString::fromStdString(row.sentType); }));
        issueCode(row.sentName);
        fillForm(page, "s3cret-pass");
        type(page->referralField(), " FRIEND7 ");
        // Marketing consent starts unticked: the user ticks it.
        ASSERT_FALSE(page->newsletterRow()->checkbox()->isChecked());
        QTest::mouseClick(page->newsletterRow()->checkbox(), Qt::LeftButton);
        ASSERT_TRUE(page->newsletterRow()->checkbox()->isChecked());
        // Busy from the tap on: the fake service may answer before a settle of the event loop ends.
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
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
        const fake::Json &fields = signUps.back().fields;
        EXPECT_EQ(fields.textOf("name"), row.sentName);
        EXPECT_EQ(fields.textOf("type"), row.sentType);
        EXPECT_EQ(fields.textOf("code"), kIssuedCode);
        EXPECT_EQ(fields.textOf("invitation_code"), "FRIEND7") << "the referral code is trimmed";
        EXPECT_NE(fields.find("newsletter"), nullptr) << "the ticked box is sent";
        if (std::string(row.name) == "email")
            shot("register_page_success_dialog");

        acknowledge(done);
        // The register page and the page it returns to close; home is under them.
        EXPECT_TRUE(spinUntil([&] { return pageNames() == QStringList{"home"}; })) << pageNames().join(",").toStdString();
    }
    EXPECT_TRUE(events().contains("sign_up"));
}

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
    EXPECT_EQ(textOf(done), app::translate("register_success_msg"));
    const fake::Json fields = callsTo("/api/v3/user/signup").back().fields;
    EXPECT_EQ(fields.find("invitation_code"), nullptr);
    EXPECT_EQ(fields.find("newsletter"), nullptr);
    acknowledge(done);
    // The default return target is the register page itself.
    EXPECT_TRUE(spinUntil([&] { return pageNames() == (QStringList{"home", "nodes"}); })) << pageNames().join(",").toStdString();
}

TEST_P(RegisterPageTest, LaunchParametersFillAnEmptyReferralAndGiveTheChannelFoundAtSubmission)
{
    platform.clipboard->content = QStringLiteral("u=LAUNCH7");
    RegisterPage *page = openRegister({{"name", "gus@example.com"}});
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return page->referralField()->text() == "LAUNCH7"; }));

    // A code submitted with Enter in a sign-up moves on to the referral field.
    QApplication::setActiveWindow(root.get());
    fillForm(page, "s3cret-pass");
    QTest::keyClick(page->codeField(), Qt::Key_Return);
    EXPECT_TRUE(page->referralField()->hasFocus());
    EXPECT_FALSE(page->state().submitting);

    // No channel was known while the page was open; one copied since is found when the form is sent.
    platform.clipboard->content = QStringLiteral("channel=late_store");
    issueCode("gus@example.com");
    submit(page);
    app::AppDialog *done = waitDialog({}, std::chrono::seconds(20));
    ASSERT_NE(done, nullptr);
    const fake::Json fields = callsTo("/api/v3/user/signup").back().fields;
    EXPECT_EQ(fields.textOf("signupChannel"), "late_store");
    EXPECT_EQ(fields.textOf("invitation_code"), "LAUNCH7");
    acknowledge(done);
}

TEST_P(RegisterPageTest, RouteReferralIsNeverReplacedByTheLaunchCode)
{
    platform.clipboard->content = QStringLiteral("u=LAUNCH7");
    RegisterPage *page = openRegister({{"name", "hal@example.com"}, {"referral", "ROUTE9"}});
    ASSERT_NE(page, nullptr);
    // The launch parameters have been read once the launch code is known.
    ASSERT_TRUE(spinUntil([&] { return app::LaunchParams::values().value("u") == "LAUNCH7"; }));
    settle();
    EXPECT_EQ(page->referralField()->text(), "ROUTE9");
}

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
    EXPECT_TRUE(events().contains("login"));
}

// The new password is set, but the account is signed in on as many devices as it may use: the user hears
// that the password was set, then gives up a device's place on the device page and is signed in there.
TEST_P(RegisterPageTest, PasswordSetAtTheDeviceLimitSaysItWasSetAndGoesOnToTheDevicePage)
{
    fake::AuthScenario scenario = auth->scenario();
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
    EXPECT_EQ(textOf(set), app::translate("device_limit_reached"));
    EXPECT_EQ(auth->account("ann@example.com")->password, "new-password");
    EXPECT_FALSE(users().isSignedIn());
    shot("register_page_pass_set_device_limit");
    acknowledge(set);

    app::UnbindPage *devices = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        for (app::UnbindPage *candidate : root->findChildren<app::UnbindPage *>())
            if (candidate->isVisible())
                devices = candidate;
        return devices != nullptr;
    }, std::chrono::seconds(20)));
    EXPECT_TRUE(devices->signInMode());
    ASSERT_EQ(devices->devices().size(), 2);
    devices->unbind(0);
    ASSERT_TRUE(spinUntil([&] { return users().isSignedIn(); }, std::chrono::seconds(20)))
        << "open: " << popupNames().join(", ").toStdString();
    app::AppDialog *done = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        for (app::AppDialog *dialog : root->findChildren<app::AppDialog *>())
            if (dialog->isVisible() && titleOf(dialog) == app::translate("pass_set_succuss_title"))
                done = dialog;
        return done != nullptr;
    }, std::chrono::seconds(20))) << "open: " << popupNames().join(", ").toStdString();
    EXPECT_EQ(stored("username"), QString("ann@example.com"));
    acknowledge(done);
    EXPECT_TRUE(spinUntil([&] { return pageNames() == QStringList{"home"}; })) << pageNames().join(",").toStdString();
    const auto remaining = auth->account("ann@example.com")->deviceIds;
    EXPECT_EQ(std::count(remaining.begin(), remaining.end(), 41), 0) << "device 41 gave its place";
}

// --- Refusals --------------------------------------------------------------------------------------------

struct RefusalCase {
    const char *name;
    QString password;
    std::string serviceReason;  // empty: the service is not asked
    QString shownKey;           // a translation key, else the text shown as it stands
    bool sent;
};

TEST_P(RegisterPageTest, RefusalShowsItsMessageEndsTheSpinnerAndKeepsTheForm)
{
    const RefusalCase rows[] = {
        {"wrong_code", "s3cret-pass", "invalid code", "verification_code_invalid", true},
        {"unknown_reason_as_sent", "s3cret-pass", "maintenance window", "", true},
        {"five_character_password", "12345", "", "pass_invalid_length", false},
    };
    RegisterPage *page = openRegister({{"name", "cy@example.com"}});
    ASSERT_NE(page, nullptr);
    for (const RefusalCase &row : rows) {
        SCOPED_TRACE(row.name);
        refuse("/api/v3/user/signup", row.serviceReason);
        if (row.serviceReason.empty()) {
            fake::AuthScenario scenario = auth->scenario();
            scenario.refusals.clear();
            auth->setScenario(scenario);
        }
        page->passwordField()->lineEdit()->clear();
        page->codeField()->clear();
        fillForm(page, row.password, QStringLiteral("999999"));
        const size_t before = callsTo("/api/v3/user/signup").size();
        submit(page);
        app::AppDialog *failed = waitDialog({}, std::chrono::seconds(20));
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(titleOf(failed), app::translate("register_failed"));
        const QString expected = row.shownKey.isEmpty() ? QString::fromStdString(row.serviceReason) : app::translate(row.shownKey);
        EXPECT_EQ(textOf(failed), expected);
        ASSERT_TRUE(idle(page));
        EXPECT_TRUE(spinUntil([&] { return page->submitButton()->showsLabel(); })) << "the spinner gives the label back";
        EXPECT_EQ(callsTo("/api/v3/user/signup").size(), before + (row.sent ? 1 : 0));
        EXPECT_EQ(page->passwordField()->text(), row.password) << "the form stays as typed";
        EXPECT_FALSE(users().isSignedIn());
        if (std::string(row.name) == "wrong_code")
            shot("register_page_refusal");
        acknowledge(failed);
    }
    EXPECT_EQ(stored("password"), std::nullopt) << "nothing is remembered on failure";
}

TEST_P(RegisterPageTest, TwoQuickPressesSendOneRequest)
{
    RegisterPage *page = openRegister({{"name", "dee@example.com"}});
    ASSERT_NE(page, nullptr);
    refuse("/api/v3/user/signup", "invalid code");
    fillForm(page, "s3cret-pass");
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    app::detach(page->submitRegisterPage());
    QTest::keyClick(page->submitButton(), Qt::Key_Return);
    ASSERT_NE(waitDialog({}, std::chrono::seconds(20)), nullptr);
    ASSERT_TRUE(idle(page));
    settle();
    EXPECT_EQ(callsTo("/api/v3/user/signup").size(), 1u);
    EXPECT_EQ(dialogs().size(), 1);
}

// --- The resend countdown ----------------------------------------------------------------------------------

TEST_P(RegisterPageTest, ResendDisablesTheButtonForSixtySecondsThenOffersItAgain)
{
    RegisterPage *page = openRegister({{"name", "eve@example.com"}, {"accType", "email"}});
    ASSERT_NE(page, nullptr);
    QAbstractButton *resend = page->resendButton();
    EXPECT_TRUE(resend->isEnabled()) << "a request is allowed as soon as the page opens";
    EXPECT_EQ(resend->text(), app::translate("code_resend"));

    QTest::mouseClick(resend, Qt::LeftButton);
    settle();
    EXPECT_FALSE(resend->isEnabled());
    EXPECT_EQ(resend->text(), QString("60") + app::translate("second_unit"));
    app::AppDialog *sent = waitDialog({}, std::chrono::seconds(20));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(titleOf(sent), app::translate("code_send_success"));
    EXPECT_TRUE(textOf(sent).contains("eve@example.com"));
    const fake::Json fields = callsTo("/api/v3/send_verification/signup").back().fields;
    EXPECT_EQ(fields.textOf("name"), "eve@example.com");
    EXPECT_EQ(fields.textOf("type"), "email");
    ASSERT_NE(fields.find("resend"), nullptr);
    EXPECT_TRUE(fields.find("resend")->asBool());
    shot("register_page_countdown");
    acknowledge(sent);

    // The timer's steps, without the real minute.
    for (int left = 59; left >= 1; --left) {
        page->countdown().tick();
        ASSERT_EQ(resend->text(), QString::number(left) + app::translate("second_unit"));
    }
    page->countdown().tick();
    EXPECT_TRUE(resend->isEnabled());
    EXPECT_EQ(resend->text(), app::translate("code_resend"));
}

TEST_P(RegisterPageTest, OverLimitKeepsCountingOtherFailuresAllowAnotherRequestAtOnce)
{
    RegisterPage *page = openRegister({{"name", "fay@example.com"}, {"accType", "email"}});
    ASSERT_NE(page, nullptr);
    QAbstractButton *resend = page->resendButton();

    refuse("/api/v3/send_verification/signup", "over limit");
    QTest::mouseClick(resend, Qt::LeftButton);
    app::AppDialog *limited = waitDialog({}, std::chrono::seconds(20));
    ASSERT_NE(limited, nullptr);
    EXPECT_EQ(titleOf(limited), app::translate("code_send_failed"));
    EXPECT_EQ(textOf(limited), app::translate("code_over_limit"));
    EXPECT_FALSE(resend->isEnabled()) << "the countdown goes on";
    EXPECT_GT(page->countdown().secondsLeft(), 0);
    acknowledge(limited);

    page->countdown().cancel();
    refuse("/api/v3/send_verification/signup", "email server timeout");
    QTest::mouseClick(resend, Qt::LeftButton);
    app::AppDialog *failed = waitDialog({}, std::chrono::seconds(20));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(textOf(failed), app::translate("verification_server_timeout"));
    EXPECT_TRUE(spinUntil([&] { return resend->isEnabled(); }));
    EXPECT_EQ(page->countdown().secondsLeft(), 0);
    acknowledge(failed);
}

// --- The captcha row ---------------------------------------------------------------------------------------

TEST_P(RegisterPageTest, UserNameShowsTheCaptchaTheCodePageGotAndReloadsIt)
{
    setConfig({{"username_register_status", "true"}});
    app::UserModel::captchaImages().insert("swift_fox", kCaptchaPicture);
    RegisterPage *page = openRegister({{"username", "swift_fox"}, {"accType", "username"}});
    ASSERT_NE(page, nullptr);
    app::CaptchaView *captcha = page->captcha();
    // A spinner while the page settles, then the picture.
    ASSERT_TRUE(spinUntil([&] { return !captcha->loading(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(captcha->showsPlaceholder());
    EXPECT_EQ(captcha->picture().size(), QSize(2, 2));
    EXPECT_TRUE(page->reloadButton()->isVisibleTo(page));
    EXPECT_EQ(page->reloadButton()->toolTip(), "Reload");
    EXPECT_FALSE(page->resendButton()->isVisibleTo(page));
    shot("register_page_captcha");

    // The service's next picture replaces it; the reload hides for the two seconds of its countdown.
    QTest::mouseClick(page->reloadButton(), Qt::LeftButton);
    EXPECT_TRUE(captcha->loading());
    EXPECT_FALSE(page->reloadButton()->isVisibleTo(page));
    ASSERT_TRUE(spinUntil([&] { return !captcha->loading(); }, std::chrono::seconds(20)));
    EXPECT_EQ(captcha->picture().size(), QSize(1, 1)) << "the fake service's picture";
    EXPECT_TRUE(dialogs().isEmpty()) << "a new captcha needs no message";
    const fake::Json fields = callsTo("/api/v3/send_verification/signup").back().fields;
    EXPECT_EQ(fields.textOf("name"), "swift_fox");
    EXPECT_EQ(fields.textOf("type"), "username");
    EXPECT_EQ(page->countdown().secondsLeft(), 2);
    page->countdown().tick();
    EXPECT_FALSE(page->reloadButton()->isVisibleTo(page));
    page->countdown().tick();
    EXPECT_TRUE(page->reloadButton()->isVisibleTo(page));
}

TEST_P(RegisterPageTest, UserNameWithoutAPictureShowsTheBlankOne)
{
    setConfig({{"username_register_status", "true"}});
    RegisterPage *page = openRegister({{"username", "calm_river"}, {"accType", "username"}});
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !page->captcha()->loading(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(page->captcha()->showsPlaceholder());
    EXPECT_EQ(page->captcha()->picture().size(), QSize(900, 497));
}

INSTANTIATE_TEST_SUITE_P(Skins, RegisterPageTest, ::testing::ValuesIn(kSkins),
                         testsupport::namedBy([](const SkinRun &run) { return std::string(run.name); }));

}  // namespace
}  // namespace mirrow::test
