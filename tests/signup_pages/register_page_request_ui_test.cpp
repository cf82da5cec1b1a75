// The register page's requests in the real root view against the fake service, in both skins: refusals
// with their dialog and the spinner ending, one request for two quick presses, the code resend countdown,
// and the captcha row of user-name accounts.
#include "register_page_fixture.h"

namespace mirrow::test {
namespace {

using app::RegisterPage;

// Clicks the page's real buttons, then compares what the page shows with the calls the fake
// service recorded. A test that needs a failure sets the refusal first, presses the button and
// waits for the dialog, because the reply arrives through the event loop. Where a test goes on
// after a dialog it acknowledges it first, so the next wait can't pick up the old one. The
// countdowns follow the fixture's manual clock, so a test moves them by advancing that clock.
class RegisterRequestTest : public RegisterPageTest {};

// --- Refusals --------------------------------------------------------------------------------------------

struct RefusalCase {
    const char *name;
    QString password;
    std::string serviceReason;  // empty: the service is not asked
    QString shownKey;           // a translation key, else the text shown as it stands
    // Whether a sign-up call should reach the service; false means the page turns the form down by
    // itself.
    bool sent;
};

// The rows share one open page, so each row after the first also shows that the page recovered
// from the refusal before it.
TEST_P(RegisterRequestTest, RefusalShowsItsMessageEndsTheSpinnerAndKeepsTheForm)
{
    // "maintenance window" has no translation key, so the dialog shows the service's own words.
    // "12345" has five characters and is stopped before a request goes out.
    const RefusalCase rows[] = {
        {"wrong_code", "s3cret-pass", "invalid code", "verification_code_invalid", true},
        {"unknown_reason_as_sent", "s3cret-pass", "maintenance window", "", true},
        {"five_character_password", "12345", "", "pass_invalid_length", false},
    };
    RegisterPage *page = openRegister({{"name", "cy@example.com"}});
    ASSERT_NE(page, nullptr);
    for (const RefusalCase &row : rows) {
        SCOPED_TRACE(row.name);
        // For a row without a reason this stores an empty refusal under the path, which is why the
        // block below clears the refusals again.
        refuse("/api/v3/user/signup", row.serviceReason);
        if (row.serviceReason.empty()) {
            fake::AuthScenario scenario = auth->scenario();
            scenario.refusals.clear();
            auth->setScenario(scenario);
        }
        // Typing adds key presses to what a field already holds, so the previous row's text has to
        // go first.
        page->passwordField()->lineEdit()->clear();
        page->codeField()->clear();
        fillForm(page, row.password, QStringLiteral("999999"));
        // The service's calls add up over the rows, so the check below compares with this count:
        // one more for a sent row, the same for the short password.
        const size_t before = callsTo("/api/v3/user/signup").size();
        submit(page);
        app::AppDialog *failed = waitDialog({}, std::chrono::seconds(20));
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(titleOf(failed), app::translate("register_failed"));
        const QString expected = row.shownKey.isEmpty() ? QString::fromStdString(row.serviceReason) : app::translate(row.shownKey);
        EXPECT_EQ(textOf(failed), expected);
        ASSERT_TRUE(idle(page));
        // Waited for separately, because idle() watches the submitting flag and not the button's
        // label.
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

// Three attempts are made while one request may be under way: a click, a direct call and the
// Return key. A second request would show as a second call or a second dialog.
TEST_P(RegisterRequestTest, TwoQuickPressesSendOneRequest)
{
    RegisterPage *page = openRegister({{"name", "dee@example.com"}});
    ASSERT_NE(page, nullptr);
    refuse("/api/v3/user/signup", "invalid code");
    fillForm(page, "s3cret-pass");
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    // The direct call goes past the button, so disabling the button alone would not stop it; the
    // page's own submit has to refuse.
    app::detach(page->submitRegisterPage());
    QTest::keyClick(page->submitButton(), Qt::Key_Return);
    ASSERT_NE(waitDialog({}, std::chrono::seconds(20)), nullptr);
    ASSERT_TRUE(idle(page));
    // Gives a late second request the time to show up before the calls are counted.
    settle();
    EXPECT_EQ(callsTo("/api/v3/user/signup").size(), 1u);
    EXPECT_EQ(dialogs().size(), 1);
}

// --- The resend countdown ----------------------------------------------------------------------------------

TEST_P(RegisterRequestTest, ResendDisablesTheButtonForSixtySecondsThenOffersItAgain)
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
    // The dialog has already appeared, so the request was recorded and back() has an element to
    // return.
    const fake::Json fields = callsTo("/api/v3/send_verification/signup").back().fields;
    EXPECT_EQ(fields.textOf("name"), "eve@example.com");
    EXPECT_EQ(fields.textOf("type"), "email");
    // A fatal check, because the next line dereferences the result.
    ASSERT_NE(fields.find("resend"), nullptr);
    EXPECT_TRUE(fields.find("resend")->asBool());
    shot("register_page_countdown");
    acknowledge(sent);

    // The minute on the test's clock: each second once on the button, none skipped.
    for (int left = 59; left >= 1; --left) {
        // The first step shows 59 and the last one in the loop shows 1, which makes 59 steps; the
        // sixtieth, after the loop, brings the button back.
        countdownClock->advance(std::chrono::seconds(1));
        ASSERT_EQ(resend->text(), QString::number(left) + app::translate("second_unit"));
        ASSERT_FALSE(resend->isEnabled());
    }
    countdownClock->advance(std::chrono::seconds(1));
    EXPECT_TRUE(resend->isEnabled());
    EXPECT_EQ(resend->text(), app::translate("code_resend"));
}

// One page goes through both outcomes: a refusal for too many requests leaves the countdown
// running, while a mail server timeout sets it back to 0 so the user can try again.
TEST_P(RegisterRequestTest, OverLimitKeepsCountingOtherFailuresAllowAnotherRequestAtOnce)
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

    // Ends the first countdown by hand; otherwise the button would still be disabled and the
    // second click would do nothing.
    page->countdown().cancel();
    // The refusals are kept by path, so this reason replaces "over limit".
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

TEST_P(RegisterRequestTest, UserNameShowsTheCaptchaTheCodePageGotAndReloadsIt)
{
    // Has to be set before the page opens: with user-name sign-up off, the account type falls back
    // to email and there is no captcha row.
    setConfig({{"username_register_status", "true"}});
    // Stored under the user name, which is how the page finds it. The fixture's TearDown empties
    // this shared map, so the picture doesn't reach the next test.
    app::UserModel::captchaImages().insert("swift_fox", kCaptchaPicture);
    RegisterPage *page = openRegister({{"username", "swift_fox"}, {"accType", "username"}});
    ASSERT_NE(page, nullptr);
    app::CaptchaView *captcha = page->captcha();
    // A spinner while the page settles, then the picture.
    ASSERT_TRUE(spinUntil([&] { return !captcha->loading(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(captcha->showsPlaceholder());
    // The size tells the pictures apart: 2 x 2 is the stored one, and 1 x 1 after the reload is
    // the service's.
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
    // The reload uses the same countdown as the resend button, with 2 seconds instead of 60: one
    // second on the clock leaves it hidden, the second one shows it.
    EXPECT_EQ(page->countdown().secondsLeft(), 2);
    countdownClock->advance(std::chrono::seconds(1));
    EXPECT_FALSE(page->reloadButton()->isVisibleTo(page));
    countdownClock->advance(std::chrono::seconds(1));
    EXPECT_TRUE(page->reloadButton()->isVisibleTo(page));
}

// No picture was stored for this name, so loading ends with the placeholder, recognised by its 900
// x 497 size.
TEST_P(RegisterRequestTest, UserNameWithoutAPictureShowsTheBlankOne)
{
    setConfig({{"username_register_status", "true"}});
    RegisterPage *page = openRegister({{"username", "calm_river"}, {"accType", "username"}});
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !page->captcha()->loading(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(page->captcha()->showsPlaceholder());
    EXPECT_EQ(page->captcha()->picture().size(), QSize(900, 497));
}

INSTANTIATE_TEST_SUITE_P(Skins, RegisterRequestTest, ::testing::ValuesIn(kSkins),
                         testsupport::namedBy([](const SkinRun &run) { return std::string(run.name); }));

}  // namespace
}  // namespace mirrow::test
