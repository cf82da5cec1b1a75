// The e-mail and phone sections of the account management page against the fake service through the real
// user model: a change asked for with a code and confirmed with it, the resend countdown, the checks and
// refusals of every section in one table, and the fields' own rules.
#include "ui/signup/phone_countries.h"
#include "account_page_fixture.h"

#include <QDateTime>

#include "core/config/remote_config.h"
#include "support/case_names.h"
#include "support/manual_clock.h"
#include "ui/signup/code_countdown.h"
#include "ui/account/code_entry_row.h"
#include "ui/account/email_edit_section.h"
#include "ui/account/password_edit_section.h"
#include "ui/account/phone_edit_section.h"
#include "ui/signin/email_completion_field.h"
#include "ui/signin/password_field.h"
#include "ui/signup/phone_input.h"

namespace mirrow::test {
namespace {

// Title keys for a failed code request, from the most specific to the most general. "email" gives
// edit_email_code_send_failed, edit_code_send_failed, email_code_send_failed, code_send_failed,
// and translateFirst takes the first one the language has.
QStringList codeFailureTitleKeys(const QString &kind)
{
    return {"edit_" + kind + "_code_send_failed", "edit_code_send_failed", kind + "_code_send_failed", "code_send_failed"};
}

// Holds what the section tests share: a signed-in page, helpers that drive its forms as a user
// would, and the clock of the countdowns. startSignedIn comes first in a test, because the other
// helpers reach the forms through `page`.
class ContactSectionTest : public AccountPageFixture {
protected:
    // The countdowns move only when a test moves their clock, whatever the machine's load.
    void SetUp() override
    {
        // The clock goes in before the base fixture sets anything up and comes out after it has
        // torn down, so the scope encloses all that the base fixture does.
        onClock.emplace(countdownClock);
        AccountPageFixture::SetUp();
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the base fixture finishes while the manual clock is still in
        // place.
        AccountPageFixture::TearDown();
        onClock.reset();
    }

    // Starts the app under the given id, signs in and opens the account page. The account is the
    // name typed at sign-in, so a test can use a phone account such as 8613700137000 instead of
    // Bob's address.
    void startSignedIn(const char *appId = "mirrow", const QString &account = QString::fromLatin1(kBobEmail))
    {
        startRoot(appId);
        signIn(account);
        // A fatal assertion in a helper returns from that helper alone. This check ends the set-up
        // here, so the page is not opened without a signed-in user.
        ASSERT_FALSE(HasFatalFailure());
        page = openPage();
        ASSERT_NE(page, nullptr);
    }

    // The edit button toggles the form: a second click cancels it and empties its fields. Call
    // this with the form closed.
    app::EmailEditSection *openEmailForm()
    {
        app::EmailEditSection *section = page->emailSection();
        click(section->editButton());
        return section;
    }
    app::PhoneEditSection *openPhoneForm()
    {
        app::PhoneEditSection *section = page->phoneSection();
        click(section->editButton());
        return section;
    }

    // Typing adds to what a field already holds, so these fill helpers expect a freshly opened
    // form. Nothing is sent yet.
    void fillEmail(app::EmailEditSection *section, const QString &address, const QString &repeated, const QString &password)
    {
        type(section->newEmailField()->lineEdit(), address);
        type(section->confirmEmailField()->lineEdit(), repeated);
        type(section->passwordField()->lineEdit(), password);
    }
    // Takes the national digits without a calling code. The section adds that from the chosen
    // country: 13900139000 with CN selected goes out as 8613900139000.
    void fillPhone(app::PhoneEditSection *section, const QString &digits, const QString &password)
    {
        type(section->phoneInput()->numberField(), digits);
        type(section->passwordField()->lineEdit(), password);
    }

    // Presses the send-code button and waits until the section is idle again.
    void sendCode(app::ContactEditSection *section)
    {
        click(section->sendCodeButton());
        // Idle means that the request has ended, not that it succeeded, so callers check
        // codeSent() themselves where they depend on it.
        ASSERT_TRUE(waitUntil([&] { return !section->busy(); }));
    }
    // Returns right after the click, with the confirmation possibly still under way. Callers wait
    // for the dialog before they look at the result.
    void confirmWith(app::ContactEditSection *section, const QString &code)
    {
        type(section->codeField(), code);
        click(section->confirmButton());
    }
    // The code the fake service issued, read straight from its scenario in place of a message to
    // the user. Read it after the send has finished, or it does not belong to that request.
    QString issuedCode() const { return QString::fromStdString(auth->scenario().issuedCode); }

    // Null until startSignedIn has run. The page can be deleted while the test goes on, as when it
    // is popped from the navigator, and this pointer is not cleared then.
    app::AccountManagePage *page = nullptr;
    // Starts at the present time and afterwards moves by advance() alone.
    std::shared_ptr<ManualCountdownClock> countdownClock =
        std::make_shared<ManualCountdownClock>(QDateTime::currentMSecsSinceEpoch());
    // Optional, so that the scope begins in SetUp and ends in TearDown and not with the
    // construction and destruction of the fixture. It is declared after the clock it is given.
    std::optional<DefaultCountdownClockScope> onClock;
};

// --- The changes ------------------------------------------------------------------------------------------

class ContactChangeTest : public ContactSectionTest, public ::testing::WithParamInterface<AccountSkin> {};

// Follows one change from the request to the stored sign-in name: the fields of the send-code
// call, the form while it waits for the code, then the user, the service's account and the emptied
// form after the confirmation.
TEST_P(ContactChangeTest, EmailChangeAsksForACodeConfirmsItAndRemembersTheAccountName)
{
    startSignedIn(GetParam().appId);
    // Another name is stored beforehand, so the check at the end passes only if the change really
    // writes the account's name.
    storeSecurely("username", "someone-else");
    app::EmailEditSection *section = openEmailForm();
    const QString next = QStringLiteral("bob.new@example.com");
    fillEmail(section, next, next, kPassword);
    // Clicked directly and not through sendCode(), which would return after the reply. The next
    // line has to see the countdown while the request has just begun.
    click(section->sendCodeButton());
    EXPECT_EQ(section->countdown()->secondsLeft(), app::CodeCountdown::kStartSeconds) << "the countdown starts with the request";
    ASSERT_TRUE(waitUntil([&] { return section->codeSent(); }));
    EXPECT_FALSE(section->busy());
    EXPECT_FALSE(section->sendCodeButton()->isVisible());
    EXPECT_TRUE(section->codeRow()->isVisible());
    EXPECT_TRUE(section->confirmButton()->isVisible());
    // The request carries the new address, the current password and the session token together.
    const fake::FakeCall sent = lastCallTo(kSendCodePath);
    EXPECT_EQ(sent.fields.textOf("type"), "email");
    EXPECT_EQ(QString::fromStdString(sent.fields.textOf("contact")), next);
    EXPECT_EQ(sent.fields.textOf("password"), kPassword);
    EXPECT_EQ(QString::fromStdString(sent.fields.textOf("token")), users()->user()->token);
    screenshot("account-manage-email-code", GetParam().name);

    confirmWith(section, issuedCode());
    app::AppDialog *dialog = waitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(titleOf(dialog), app::translateFirst({"email_update_success_title", "update_success_title"}));
    EXPECT_EQ(textOf(dialog), app::translateFirst({"email_update_success_msg", "update_success_msg"}));
    EXPECT_EQ(users()->user()->email, next) << "the user is fetched again before the dialog";
    EXPECT_EQ(section->valueLabel()->text(), next);
    // The service still finds the account under the old address although its e-mail field has
    // changed. The sign-in name is separate from the contact, which is why the old address is the
    // name expected in the store below.
    EXPECT_EQ(auth->account(kBobEmail)->email, next.toStdString());
    // A confirmed change closes the form and takes everything typed with it, the password and the
    // code included.
    EXPECT_FALSE(section->editing());
    EXPECT_FALSE(section->codeSent());
    EXPECT_TRUE(section->newEmailField()->text().isEmpty());
    EXPECT_TRUE(section->confirmEmailField()->text().isEmpty());
    EXPECT_TRUE(section->passwordField()->text().isEmpty());
    EXPECT_TRUE(section->codeField()->text().isEmpty());
    EXPECT_FALSE(section->countdown()->running()) << "closing the form stops the countdown";
    // Waited for, since the stored name may be written after the dialog has appeared.
    EXPECT_TRUE(waitUntil([&] { return stored("username") == QString::fromLatin1(kBobEmail); }))
        << "the login page fills in the account's name";
}

// Signs in with a phone number as the account name and changes the contact number, so two numbers
// are in play: 8613900139000 becomes the contact, while 8613700137000 remains the name.
TEST_P(ContactChangeTest, PhoneChangeSendsTheNumberWithoutPlusAndRemembersTheInternationalName)
{
    startSignedIn(GetParam().appId, QStringLiteral("8613700137000"));
    app::PhoneEditSection *section = openPhoneForm();
    EXPECT_EQ(section->phoneInput()->objectName(), "phone_field");
    fillPhone(section, "13900139000", kPassword);
    sendCode(section);
    // The streamed text is evaluated only when the assertion fails. It then shows the refusal
    // dialog already on screen, hence the wait of zero.
    ASSERT_TRUE(section->codeSent()) << textOf(waitDialog(std::chrono::milliseconds(0))).toStdString();
    const fake::FakeCall sent = lastCallTo(kSendCodePath);
    EXPECT_EQ(sent.fields.textOf("type"), "phone");
    // The national digits 13900139000 with China's 86 in front and no plus sign.
    EXPECT_EQ(sent.fields.textOf("contact"), "8613900139000");
    screenshot("account-manage-phone-code", GetParam().name);

    confirmWith(section, issuedCode());
    app::AppDialog *dialog = waitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(titleOf(dialog), app::translateFirst({"phone_update_success_title", "update_success_title"}));
    EXPECT_EQ(users()->user()->phone, "8613900139000");
    EXPECT_EQ(section->valueLabel()->text(), "8613900139000");
    // The code typed into the field reaches the service unchanged.
    EXPECT_EQ(lastCallTo(kConfirmContactPath).fields.textOf("code"), auth->scenario().issuedCode);
    EXPECT_TRUE(section->phoneInput()->numberField()->text().isEmpty());
    EXPECT_EQ(section->phoneValue().isoCode, "CN") << "the chosen country stays";
    EXPECT_FALSE(section->phoneValue().hasNumber());
    // The account's name is a phone number: the login page gets it in international form, its calling code
    // kept, so it signs in as the same account whatever the default code.
    EXPECT_TRUE(waitUntil([&] { return stored("username") == QStringLiteral("+8613700137000"); }));
}

// Runs the countdown down to 0 by hand and then resends. No real time is waited for, so the number
// of seconds does not slow the test.
TEST_P(ContactChangeTest, ResendWaitsForTheCountdownThenSendsAgainAndStartsOver)
{
    startSignedIn(GetParam().appId);
    app::EmailEditSection *section = openEmailForm();
    fillEmail(section, "bob.new@example.com", "bob.new@example.com", kPassword);
    sendCode(section);
    ASSERT_TRUE(section->codeSent());
    QPushButton *resend = section->codeRow()->resendButton();
    app::CodeCountdown *countdown = section->countdown();
    EXPECT_TRUE(countdown->running());
    ASSERT_EQ(countdown->secondsLeft(), app::CodeCountdown::kStartSeconds);
    // Each second once on the button, none skipped, on the test's clock.
    for (int left = countdown->secondsLeft(); left > 0; --left) {
        // The loop checks the label before each step, so it covers every value from kStartSeconds
        // down to 1. The 0 is checked after the loop, where the label changes to the resend text.
        EXPECT_EQ(resend->text(), QString::number(left) + app::translate("second_unit"));
        EXPECT_FALSE(resend->isEnabled());
        // The next pass reads the button without waiting, so advancing the clock has to update the
        // countdown and the label before it returns.
        countdownClock->advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(countdown->secondsLeft(), 0);
    EXPECT_EQ(resend->text(), app::translate("code_resend"));
    EXPECT_TRUE(resend->isEnabled());
    // One second beyond 0: the count must have ended by now and must not go below zero or start
    // over.
    countdownClock->advance(std::chrono::seconds(1));
    EXPECT_FALSE(countdown->running()) << "at 0 the count stops";

    // Counted after the first send, so that the difference below is the resend alone.
    const size_t sends = callsTo(kSendCodePath);
    click(resend);
    // Checked before the reply is awaited: like the first request, a resend restarts the count at
    // the click.
    EXPECT_EQ(countdown->secondsLeft(), app::CodeCountdown::kStartSeconds);
    EXPECT_TRUE(countdown->running());
    ASSERT_TRUE(waitUntil([&] { return !section->busy(); }));
    EXPECT_EQ(callsTo(kSendCodePath), sends + 1);
    // A successful resend is silent. A dialog here would mean that the request was refused.
    EXPECT_TRUE(dialogs().isEmpty());
}

// Every ContactChangeTest runs once for each skin; the skin supplies the app id to start with and
// the name for the screenshots.
INSTANTIATE_TEST_SUITE_P(Skins, ContactChangeTest, ::testing::ValuesIn(kAccountSkins), accountSkinName);

// --- Checks and refusals ------------------------------------------------------------------------------------

struct ValidationRow {
    // Becomes the end of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char *name;
    const char *section;   // "email", "phone" or "password"
    const char *contact;   // the new address, the national digits or the new password
    const char *repeated;  // the e-mail entered again; none: the same as `contact`
    // The current password typed into a contact form. Rows for the password section leave it null,
    // as that branch does not read it.
    const char *password;
    // Given: the confirmation is checked, after a code was sent for `contact`.
    const char *code;
    // The refusal the service gives the checked step; none: its own answer.
    const char *serviceReason;
    QStringList messageKeys;  // the dialog's text: the first of these the language has
    // False where the form itself refuses the input, so that the checked step makes no call at
    // all.
    bool reachesService;
    // True where a failure leaves the countdown going: a send refused as over the limit, or a
    // failed confirmation, whose code was sent earlier. Other failed sends leave it at 0.
    bool countdownRuns;       // after the failure (contact sections)
};

// Makes a failing case print its row name instead of the raw bytes of the struct.
void PrintTo(const ValidationRow &row, std::ostream *out) { *out << row.name; }

class SectionValidation : public ContactSectionTest, public ::testing::WithParamInterface<ValidationRow> {};

// Each row goes through the same stages: the form is filled, a code is fetched first if the
// confirmation is under test, the checked button is pressed, and then the dialog, the calls and
// the state of the form are compared with the row.
TEST_P(SectionValidation, ShowsTheMessageInTheFailureDialog)
{
    const ValidationRow &row = GetParam();
    startSignedIn();
    const QString kind = QString::fromLatin1(row.section);
    const bool confirming = row.code != nullptr;
    // The service path of the checked step. For a confirmation the preparatory send goes to
    // another path, so it does not count towards the calls compared below.
    std::string path = kind == "password" ? kResetPasswordPath : confirming ? kConfirmContactPath : kSendCodePath;
    app::EditSection *section = nullptr;
    // The press is kept for later because a refusal may have to be queued and the calls counted
    // between filling the form and clicking.
    std::function<void()> press;
    if (kind == "password") {
        auto *passwordSection = page->passwordSection();
        click(passwordSection->editButton());
        type(passwordSection->newPasswordField()->lineEdit(), row.contact);
        // The section pointer is captured by value: it is a local of this branch, which is gone by
        // the time the press runs. The same holds for the two contact presses below.
        press = [&, passwordSection] { click(passwordSection->confirmButton()); };
        section = passwordSection;
    } else {
        app::ContactEditSection *contactSection = nullptr;
        if (kind == "email") {
            app::EmailEditSection *email = openEmailForm();
            // A null `repeated` enters the same address twice, so only the mismatch row has to
            // spell out a second one.
            fillEmail(email, row.contact, row.repeated ? row.repeated : row.contact, row.password);
            contactSection = email;
        } else {
            app::PhoneEditSection *phone = openPhoneForm();
            fillPhone(phone, row.contact, row.password);
            contactSection = phone;
        }
        if (confirming) {
            // This send must succeed, since it is not the step under test. That is why the
            // service's refusal is set up later, after this block.
            sendCode(contactSection);
            ASSERT_TRUE(contactSection->codeSent());
            type(contactSection->codeField(), row.code);
            press = [&, contactSection] { click(contactSection->confirmButton()); };
        } else {
            press = [&, contactSection] { click(contactSection->sendCodeButton()); };
        }
        section = contactSection;
    }
    if (row.serviceReason)
        refuseNext(path, row.serviceReason);

    const size_t before = callsTo(path);
    press();
    app::AppDialog *dialog = waitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog), app::translateFirst(row.messageKeys));
    // The title depends on the step that failed: a password change, a confirmation or a code
    // request. For an e-mail confirmation the keys are email_update_failed_title and then
    // update_failed_title.
    const QStringList titleKeys = kind == "password" ? QStringList{"password_update_failed_title", "update_failed_title"}
                                  : confirming        ? QStringList{kind + "_update_failed_title", "update_failed_title"}
                                                      : codeFailureTitleKeys(kind);
    EXPECT_EQ(titleOf(dialog), app::translateFirst(titleKeys));
    // Compares whether any call was added, not how many. For a local refusal the count has to stay
    // as it was.
    EXPECT_EQ(callsTo(path) > before, row.reachesService);
    // The dialog may appear while the section is still finishing its request, so the state is read
    // once the section is idle.
    ASSERT_TRUE(waitUntil([&] { return !section->busy(); }));
    EXPECT_TRUE(section->editing()) << "a failure leaves the form open";
    // The password section has neither a code nor a countdown; the cast gives null for it and
    // these checks are skipped.
    if (auto *contactSection = qobject_cast<app::ContactEditSection *>(section)) {
        EXPECT_EQ(contactSection->countdown()->secondsLeft() > 0, row.countdownRuns);
        // A refused send does not bring up the code step, and a refused confirmation does not take
        // it away, so the user can try another code.
        EXPECT_EQ(contactSection->codeSent(), confirming);
    }
}

// A well-formed address that differs from Bob's own, so rows using it fail for the reason they
// name and not for the address.
const char *const kNewAddress = "bob.new@example.com";

INSTANTIATE_TEST_SUITE_P(
    Rows, SectionValidation,
    ::testing::Values(
        ValidationRow{"email_malformed", "email", "bob.new_example.com", nullptr, kPassword, nullptr, nullptr,
                      {"email_invalid"}, false, false},
        ValidationRow{"email_entered_twice_differently", "email", kNewAddress, "bob.other@example.com",
                      kPassword, nullptr, nullptr, {"email_mismatch"}, false, false},
        ValidationRow{"email_current_address", "email", kBobEmail, nullptr, kPassword,
                      nullptr, nullptr, {"email_new_same_msg"}, false, false},
        ValidationRow{"email_without_password", "email", kNewAddress, nullptr, "", nullptr, nullptr,
                      {"email_update_code_required_fields", "update_code_required_fields", "email_update_required_fields",
                       "update_required_fields"},
                      false, false},
        ValidationRow{"email_forbidden_character", "email", "bob#new@example.com", nullptr, kPassword,
                      nullptr, nullptr, {"invalid_character"}, false, false},
        ValidationRow{"email_too_short", "email", "a@b.c", nullptr, kPassword, nullptr, nullptr,
                      {"email_invalid_length", "account_invalid_length"}, false, false},
        ValidationRow{"email_wrong_password", "email", kNewAddress, nullptr, "wrong-pass", nullptr, nullptr,
                      {"password_invalid"}, true, false},
        ValidationRow{"email_over_limit_keeps_counting", "email", kNewAddress, nullptr, kPassword,
                      nullptr, "over limit", {"code_over_limit"}, true, true},
        ValidationRow{"email_code_past_64_bits", "email", kNewAddress, nullptr, kPassword,
                      "12345678901234567890", nullptr, {"verification_code_invalid"}, false, true},
        ValidationRow{"email_wrong_code", "email", kNewAddress, nullptr, kPassword, "999999", nullptr,
                      {"verification_code_invalid"}, true, true},
        ValidationRow{"phone_without_number", "phone", "", nullptr, kPassword, nullptr, nullptr,
                      {"phone_update_code_required_fields", "update_code_required_fields", "phone_update_required_fields",
                       "update_required_fields"},
                      false, false},
        ValidationRow{"phone_current_number", "phone", "13800138000", nullptr, kPassword, nullptr,
                      nullptr, {"phone_new_same_msg"}, false, false},
        ValidationRow{"phone_taken_by_another_account", "phone", "13700137000", nullptr, kPassword,
                      nullptr, nullptr, {"phone_exist", "account_exist"}, true, false},
        ValidationRow{"password_empty", "password", "", nullptr, nullptr, nullptr, nullptr,
                      {"pass_update_required_fields", "update_required_fields"}, false, false},
        ValidationRow{"password_forbidden_character", "password", "pass#word", nullptr, nullptr, nullptr, nullptr,
                      {"invalid_character"}, false, false},
        ValidationRow{"password_too_long", "password", "abcdefghijklmnopqrstuvwxyz0123456", nullptr, nullptr, nullptr,
                      nullptr, {"pass_invalid_length"}, false, false},
        ValidationRow{"password_refused_with_a_reason", "password", "another1", nullptr, nullptr, nullptr,
                      "weak password", {"weak password"}, true, false}),
    [](const ::testing::TestParamInfo<ValidationRow> &row) { return std::string(row.param.name); });

// --- The fields' own rules ------------------------------------------------------------------------------------

TEST_F(ContactSectionTest, EmailFieldsShowTheirErrorsOnlyOnceEdited)
{
    // Whether a field shows errors is a flag of its own for the new address and for its
    // repetition, and both start off.
    startSignedIn();
    app::EmailEditSection *section = openEmailForm();
    EXPECT_FALSE(section->validatesNewEmail());
    EXPECT_FALSE(section->validatesConfirm());
    type(section->newEmailField()->lineEdit(), "bob.new");
    EXPECT_TRUE(section->validatesNewEmail());
    EXPECT_FALSE(section->validatesConfirm()) << "the confirm field has not been edited";
    type(section->newEmailField()->lineEdit(), "@example.com");
    EXPECT_TRUE(section->validatesNewEmail());

    // Differs only by a trailing space: the field says so, the request (which trims both) does not mind.
    type(section->confirmEmailField()->lineEdit(), "bob.new@example.com ");
    type(section->passwordField()->lineEdit(), kPassword);
    screenshot("account-manage-email-mismatch", "product");
    sendCode(section);
    EXPECT_TRUE(section->codeSent());
    // The trailing space typed in the confirm field has not blocked the request, and the address
    // goes out without it.
    EXPECT_EQ(lastCallTo(kSendCodePath).fields.textOf("contact"), "bob.new@example.com");

    // Cancel empties the fields and turns the errors off.
    click(section->editButton());
    // The first click cancels and this one opens the form again, so the checks below look at an
    // open form that starts afresh.
    click(section->editButton());
    EXPECT_FALSE(section->validatesNewEmail());
    EXPECT_FALSE(section->validatesConfirm());
    EXPECT_TRUE(section->newEmailField()->text().isEmpty());
    // Cancelling also drops the code step; a reopened form begins again with the code request.
    EXPECT_FALSE(section->codeSent());
}

TEST_F(ContactSectionTest, PasswordEnterAsksForTheCodeOnlyBeforeOneWasSent)
{
    startSignedIn();
    app::EmailEditSection *section = openEmailForm();
    type(section->newEmailField()->lineEdit(), kNewAddress);
    type(section->confirmEmailField()->lineEdit(), kNewAddress);
    type(section->passwordField()->lineEdit(), kPassword);
    // The baseline for both presses of Enter: the first must add one call and the second none.
    const size_t sends = callsTo(kSendCodePath);
    QTest::keyClick(section->passwordField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return section->codeSent(); }));
    EXPECT_EQ(callsTo(kSendCodePath), sends + 1);
    QTest::keyClick(section->passwordField()->lineEdit(), Qt::Key_Return);
    // Gives a request that was wrongly sent the time to show up in the count. Without it the check
    // below could pass too early.
    settle();
    EXPECT_EQ(callsTo(kSendCodePath), sends + 1) << "with a code sent, Enter in the password field asks for none";

    // Enter in the code field confirms.
    type(section->codeField(), issuedCode());
    QTest::keyClick(section->codeField(), Qt::Key_Return);
    app::AppDialog *dialog = waitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(titleOf(dialog), app::translateFirst({"email_update_success_title", "update_success_title"}));
}

TEST_F(ContactSectionTest, CodeFieldTakesOnlyDigits)
{
    startSignedIn();
    app::EmailEditSection *section = openEmailForm();
    fillEmail(section, kNewAddress, kNewAddress, kPassword);
    sendCode(section);
    ASSERT_TRUE(section->codeSent());
    // The letter, the hyphen and the space are dropped, and the digits around them are kept in
    // order: 12a3-4 5 becomes 12345.
    type(section->codeField(), "12a3-4 5");
    EXPECT_EQ(section->codeField()->text(), "12345");
}

// A refused token concerns the whole app and not this form, so one general dialog takes the place
// of the section's own failure message.
TEST_F(ContactSectionTest, ExpiredSessionGetsTheSignedOutDialogInsteadOfTheSections)
{
    startSignedIn();
    app::EmailEditSection *section = openEmailForm();
    fillEmail(section, kNewAddress, kNewAddress, kPassword);
    {
        // The service forgets the session: its token is refused as "invalid token".
        std::lock_guard lock(auth->mutex());
        // The braces around this end the lock before the click below, so the service can take the
        // mutex when it answers the request.
        auth->sessions().clear();
    }
    click(section->sendCodeButton());
    app::AppDialog *dialog = waitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(titleOf(dialog), app::translate("device_logged_out_title"));
    // The section must become idle even though another part of the app shows the message, or its
    // buttons would stay blocked.
    EXPECT_TRUE(waitUntil([&] { return !section->busy(); })) << "the spinner ends all the same";
    EXPECT_EQ(dialogs().size(), 1) << "no failure dialog of the section besides";
}

TEST_F(ContactSectionTest, LeavingThePageWhileCountingReleasesTheCountdown)
{
    startSignedIn();
    app::EmailEditSection *section = openEmailForm();
    fillEmail(section, kNewAddress, kNewAddress, kPassword);
    sendCode(section);
    ASSERT_TRUE(section->codeSent());
    // A QPointer turns null when its object is deleted, so it can be asked after the page is gone,
    // when `section` and `page` may no longer be used.
    QPointer<app::CodeCountdown> countdown(section->countdown());
    ASSERT_TRUE(countdown->running());
    ASSERT_TRUE(app::Navigator::of(page)->popPage());
    EXPECT_TRUE(waitUntil([&] {
        // deleteLater() only posts an event, and a nested event loop does not necessarily deliver
        // it. Sending the deferred deletions here makes the page's removal observable inside the
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return countdown.isNull();
    })) << "the page and its countdown go when it is left";
}

struct CountryRow {
    const char *name;
    // Countries separated by "|", in any case. Without a value the key is left as the
    // configuration has it.
    std::optional<QString> countries;  // "phone_countries"
    std::optional<QString> preferred;  // "default_iso_code"
    // The expected list in order. {"CN", "*"} is a marker for every known region with China first,
    // not a literal list.
    QStringList offered;
    // The country selected when the form opens, before the user picks one.
    QString preselected;
};

void PrintTo(const CountryRow &row, std::ostream *out) { *out << row.name; }

class PhoneCountries : public ContactSectionTest, public ::testing::WithParamInterface<CountryRow> {};

// The configuration is changed before the app starts, then the phone form is opened and its list
// and selection are compared with the row.
TEST_P(PhoneCountries, OffersTheConfiguredCountriesAndPreselectsOneOfThem)
{
    const CountryRow &row = GetParam();
    // Works on a copy of the current values, because replace() takes the whole set: the keys a row
    // does not mention keep their values.
    app::RemoteConfig::Values values = app::RemoteConfig::instance().values();
    if (row.countries)
        values.insert("phone_countries", *row.countries);
    if (row.preferred)
        values.insert("default_iso_code", *row.preferred);
    app::RemoteConfig::instance().replace(values);
    startSignedIn();
    app::PhoneEditSection *section = openPhoneForm();
    if (row.offered == QStringList{"CN", "*"}) {
        // Every region the phone library knows, mainland China first.
        const QStringList offered = section->phoneInput()->offeredCountries();
        ASSERT_FALSE(offered.isEmpty());
        EXPECT_EQ(offered.first(), "CN");
        // The full list is compared by its first entry and its size, so the test does not depend
        // on which regions the library knows.
        EXPECT_EQ(offered.size(), app::phoneCountries().size());
    } else {
        EXPECT_EQ(section->phoneInput()->offeredCountries(), row.offered);
    }
    EXPECT_EQ(section->phoneValue().isoCode, row.preselected);
    EXPECT_TRUE(section->phoneInput()->numberField()->text().isEmpty());
}

// "us|cn" is offered as US, CN: upper case, in the configured order. A preference is kept if it is
// on the list, so "cn" selects CN though US comes first; "jp" is not on the list and gives way to
// US. With no list, "US" is selected while CN still heads the offer.
INSTANTIATE_TEST_SUITE_P(
    Rows, PhoneCountries,
    ::testing::Values(CountryRow{"none_configured_offers_every_region", std::nullopt, QStringLiteral("US"), {"CN", "*"}, "US"},
                      CountryRow{"none_configured_starts_on_china", std::nullopt, std::nullopt, {"CN", "*"}, "CN"},
                      CountryRow{"listed_preference_kept", QStringLiteral("us|cn"), QStringLiteral("cn"), {"US", "CN"}, "CN"},
                      CountryRow{"unlisted_preference_gives_the_first", QStringLiteral("US|CN"), QStringLiteral("jp"),
                                 {"US", "CN"}, "US"}),
    [](const ::testing::TestParamInfo<CountryRow> &row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mirrow::test
