// The code page with the real root view, router, UserModel and dialogs against the fake service, once per
// skin: the account methods the configuration offers, the code request for e-mail, phone and user-name
// accounts with its outcome dialogs and the hand-over to "register", the busy state, user-name suggestions,
// the password reset, and the link back to the sign-in page.
#include "signup_fixture.h"

#include <QPushButton>
#include <QRadioButton>

#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/signin/email_completion_field.h"
#include "ui/signup/code_page.h"
#include "ui/signup/phone_input.h"

namespace mirrow::test {
namespace {

using app::CodePage;
using app::PhoneNumberValue;

// Sign-up and reset have endpoints of their own, which lets the tests show that one flow leaves
// the other's endpoint alone. The same strings key the recorded calls, the stalls and the
// refusals.
const std::string kSignUpCode = "/api/v3/send_verification/signup";
const std::string kResetCode = "/api/v3/send_verification/password_reset";
const std::string kSuggestions = "/api/v3/username/suggestion";

// Tests serve the configuration first, then call openCode(), and clear the recorded calls shortly
// before the press they count: the page reads the served values while it opens, and clearing late
// keeps its opening requests out of the counts.
class CodePageTest : public SignupPageFixture {
protected:
    // Opens "code" with `params` and waits until the page has applied the refreshed configuration.
    CodePage *openCode(const QVariantMap &params)
    {
        startRoot();
        open("code", params);
        CodePage *page = waitFor<CodePage>();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a page. A null goes back to the caller, which stops on it.
        EXPECT_NE(page, nullptr);
        if (page) {
            // offeredMethods is empty until the refresh has been applied and holds at least email
            // from then on, so it serves as the sign that the refresh has ended.
            EXPECT_TRUE(spinUntil([&] { return !page->state().offeredMethods.isEmpty(); }))
                << "the configuration refresh never ended";
            settle();
        }
        return page;
    }

    // Waits for a dialog to appear, so it suits tests that expect one; those that expect none ask
    // dialogShown() instead.
    app::AppDialog *dialog() { return waitFor<app::AppDialog>(); }

    // Presses the main button and waits until the request has ended.
    void pressSubmit(CodePage *page)
    {
        click(page->submitButton());
        // The flag is also down when the press sent nothing, so the helper returns just the same
        // for refusals the page finds itself.
        ASSERT_TRUE(spinUntil([&] { return !page->state().codeRequestBusy; }, std::chrono::seconds(10)));
        settle();
    }

    // Null counts as not visible, so the check holds whether a method's button is hidden or does
    // not exist.
    bool visible(QWidget *widget) const { return widget && widget->isVisible(); }
};

TEST_P(CodePageTest, WithoutSignUpSwitchesOnlyTheEmailFieldShows)
{
    serveConfig({});
    CodePage *page = openCode({{"type", "register"}, {"prev", "login"}});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->state().offeredMethods, QStringList{"email"});
    EXPECT_TRUE(visible(page->emailField()));
    EXPECT_FALSE(visible(page->phoneInput()));
    EXPECT_FALSE(visible(page->usernameField()));
    EXPECT_FALSE(visible(page->methodDivider()));
    // With one method there is nothing to switch to, so even e-mail has no button.
    for (const char *method : {"email", "phone", "username"})
        EXPECT_FALSE(visible(page->methodButton(method))) << method;
    EXPECT_EQ(page->titleLabel()->text(), app::translate("code_register_title"));
    EXPECT_EQ(page->subtitleLabel()->text(), app::translate("email"));
    EXPECT_EQ(page->submitButton()->text(), app::translate("code_send"));
    screenshot("code_page_email");
}

TEST_P(CodePageTest, TextsFollowTheLanguage)
{
    serveConfig({{"username_register_status", "on"}});
    CodePage *page = openCode({{"type", "register"}});
    ASSERT_NE(page, nullptr);
    app::LocaleModel &locale = app::LocaleModel::instance();
    // LocaleModel is shared by the whole process, so the language is put back at the end; the last
    // check also shows that the open page follows the change in both directions.
    const QString before = locale.language();
    runTask(locale.loadBuiltInTranslations("zh_hans"));
    locale.applyLanguage("zh_hans");
    locale.notifyListeners();
    settle();
    EXPECT_EQ(page->titleLabel()->text(), QString::fromUtf8("创建账户"));
    // The page starts on e-mail here, so this field is hidden, and its text must change with the
    // rest all the same.
    EXPECT_EQ(page->usernameField()->placeholderText(), QString::fromUtf8("6 至 32 位字母、数字或下划线"));
    EXPECT_EQ(page->methodButton("username")->text(), QString::fromUtf8("使用用户名注册"));
    EXPECT_EQ(page->submitButton()->text(), QString::fromUtf8("发送验证码"));
    locale.applyLanguage(before);
    locale.notifyListeners();
    settle();
    EXPECT_EQ(page->titleLabel()->text(), app::translate("code_register_title"));
}

TEST_P(CodePageTest, EmailSignUpSendsTheCodeAndOpensRegisterWithTheAccount)
{
    serveConfig({});
    CodePage *page = openCode({{"type", "register"}, {"prev", "login"}});
    ASSERT_NE(page, nullptr);
    // The blanks around the address must be gone in the request, in the hand-over to register and
    // in the codeSentFor key.
    typeInto(page->emailField()->lineEdit(), " new.user@example.com ");
    service.clearCalls();
    pressSubmit(page);

    const auto calls = callsTo(kSignUpCode);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fields.textOf("name"), "new.user@example.com");
    EXPECT_EQ(calls[0].fields.textOf("type"), "email");
    // The service's contact goes into the success message; closing the dialog opens the next step.
    app::AppDialog *sent = dialog();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(dialogTitle(sent), app::translate("code_send_success"));
    ASSERT_FALSE(sent->paragraphs().isEmpty());
    EXPECT_TRUE(sent->paragraphs().first().contains("new.user@example.com"));
    EXPECT_TRUE(sent->paragraphs().first().contains(app::translate("code_send_email_label")));
    screenshot("code_page_sent");
    // The code is sent, but the page must not move on by itself: register opens only after the
    // dialog's button.
    EXPECT_EQ(topRoute(page)->name(), "code");
    click(sent->button());
    ASSERT_TRUE(waitUntilTop(page, "register"));
    const QVariantMap extra = extraOf(topRoute(page));
    EXPECT_EQ(extra.value("type").toString(), "register");
    EXPECT_EQ(extra.value("name").toString(), "new.user@example.com");
    EXPECT_EQ(extra.value("accType").toString(), "email");
    EXPECT_EQ(extra.value("prev").toString(), "login");
    EXPECT_EQ(extra.value("username").toString(), "");
    EXPECT_FALSE(extra.value("phone").isValid() && !extra.value("phone").isNull());
    EXPECT_TRUE(page->state().codeSentFor.value("new.user@example.com"));
}

TEST_P(CodePageTest, ACodeAlreadySentOpensRegisterAgainUntilTheInputChanges)
{
    serveConfig({});
    CodePage *page = openCode({{"type", "register"}, {"prev", "login"}});
    ASSERT_NE(page, nullptr);
    typeInto(page->emailField()->lineEdit(), "again@example.com");
    pressSubmit(page);
    ASSERT_NE(dialog(), nullptr);
    click(dialog()->button());
    ASSERT_TRUE(waitUntilTop(page, "register"));
    app::appRootView().router()->pop();
    ASSERT_TRUE(waitUntilTop(page, "code"));
    // After the pop the page still holds its mark for this address, so the button offers the next
    // step and no new code.
    EXPECT_EQ(page->submitButton()->text(), app::translate("next_step"));

    // Untouched: the next step opens without a new request.
    service.clearCalls();
    click(page->submitButton());
    ASSERT_TRUE(waitUntilTop(page, "register"));
    EXPECT_TRUE(callsTo(kSignUpCode).empty());
    app::appRootView().router()->pop();
    ASSERT_TRUE(waitUntilTop(page, "code"));

    // Typing the same text again still counts as a change.
    typeInto(page->emailField()->lineEdit(), "again@example.com");
    pressSubmit(page);
    EXPECT_EQ(callsTo(kSignUpCode).size(), 1u);
}

struct RefusalCase {
    const char *name;
    QString typed;
    // Empty: a refusal the client finds itself, before asking the service.
    std::string serviceReason;
    // False means the count of sign-up requests must stay at zero for that press while the failure
    // dialog still shows.
    bool reachesService;
};

// The same fixture under a second suite name, which needs its own instantiation at the end.
class CodePageRefusals : public CodePageTest {};

TEST_P(CodePageRefusals, ShowTheMessageAndStayOnThePage)
{
    const RefusalCase cases[] = {
        {"taken_address", "taken@example.com", "already exists", true},
        {"service_reason_as_is", "fresh@example.com", "Too many requests from this network", true},
        {"too_short", "a@b.c", "", false},
        {"not_an_address", "not-an-address", "", false},
    };
    serveConfig({});
    CodePage *page = openCode({{"type", "register"}, {"prev", "code"}});
    ASSERT_NE(page, nullptr);
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The taken address is refused by the fake service itself, so only other reasons have to
        // be planted.
        if (!c.serviceReason.empty() && c.serviceReason != "already exists")
            refuseWith(kSignUpCode, c.serviceReason);
        typeInto(page->emailField()->lineEdit(), c.typed);
        service.clearCalls();
        pressSubmit(page);
        EXPECT_EQ(callsTo(kSignUpCode).size(), c.reachesService ? 1u : 0u);
        app::AppDialog *failed = dialog();
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(dialogTitle(failed), app::translate("code_send_failed"));
        ASSERT_FALSE(failed->paragraphs().isEmpty());
        const QString message = failed->paragraphs().first();
        EXPECT_FALSE(message.isEmpty());
        // This reason is replaced by a text of the app's own, the first of three keys that has a
        // translation. The planted one about too many requests is shown word for word.
        if (c.serviceReason == "already exists") {
            EXPECT_EQ(message, app::translateFirst({"register_account_exist", "email_exist", "account_exist"}));
        } else if (!c.serviceReason.empty()) {
            EXPECT_EQ(message, QString::fromStdString(c.serviceReason));
        }
        if (std::string(c.name) == "taken_address")
            screenshot("code_page_refused");
        EXPECT_FALSE(page->state().codeRequestBusy);
        EXPECT_EQ(page->submitButton()->text(), app::translate("code_send"));
        EXPECT_TRUE(page->submitButton()->showsLabel() || spinUntil([&] { return page->submitButton()->showsLabel(); }));
        EXPECT_EQ(topRoute(page)->name(), "code");
        // The dialog has to be gone before the next round, or dialog() could return this one
        // again. A planted refusal likewise stays in the scenario until it is cleared.
        click(failed->button());
        ASSERT_TRUE(spinUntil([&] { return !dialogShown(); }));
        fake::AuthScenario scenario = auth->scenario();
        scenario.refusals.clear();
        auth->setScenario(scenario);
    }
}

TEST_P(CodePageTest, OverLimitOpensRegisterWithoutADialog)
{
    serveConfig({});
    refuseWith(kSignUpCode, "over limit");
    CodePage *page = openCode({{"type", "register"}, {"prev", "login"}});
    ASSERT_NE(page, nullptr);
    typeInto(page->emailField()->lineEdit(), "limited@example.com");
    pressSubmit(page);
    // This refusal moves on to register like a success, but it shows no dialog and leaves the
    // address unmarked in codeSentFor.
    ASSERT_TRUE(waitUntilTop(page, "register"));
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(page->state().codeSentFor.contains("limited@example.com"));
    EXPECT_EQ(extraOf(topRoute(page)).value("name").toString(), "limited@example.com");
}

TEST_P(CodePageTest, ASecondPressWhileTheRequestRunsSendsNothing)
{
    serveConfig({});
    CodePage *page = openCode({{"type", "register"}, {"prev", "login"}});
    ASSERT_NE(page, nullptr);
    typeInto(page->emailField()->lineEdit(), "slow@example.com");
    fake::HttpScenario stalled;
    // The service holds its reply back, which keeps the page in its busy state for as long as the
    // checks need.
    stalled.stall = true;
    service.setScenario(kSignUpCode, stalled);
    service.clearCalls();
    click(page->submitButton());
    // Waits until the first request has reached the service, so that a count above one later can
    // only come from the second press.
    ASSERT_TRUE(spinUntil([&] { return service.callCount(kSignUpCode) == 1; }, std::chrono::seconds(10)));
    EXPECT_TRUE(page->state().codeRequestBusy);
    ASSERT_TRUE(spinUntil([&] { return !page->submitButton()->showsLabel(); }));
    screenshot("code_page_busy");
    click(page->submitButton());
    // A request that must not happen cannot be polled for, so the loop runs 200 ms to give a
    // second one time to arrive.
    QTest::qWait(200);
    EXPECT_EQ(service.callCount(kSignUpCode), 1u);

    // The stalled request fails; the spinner gives way to the label and the failure shows.
    service.releaseStalls();
    ASSERT_TRUE(spinUntil([&] { return !page->state().codeRequestBusy; }, std::chrono::seconds(30)));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialogTitle(dialog()), app::translate("code_send_failed"));
    EXPECT_TRUE(spinUntil([&] { return page->submitButton()->showsLabel(); }, std::chrono::seconds(10)));
    service.clearScenarios();
}

TEST_P(CodePageTest, AnEndedSessionThatTheModelHandlesStillEndsTheBusyState)
{
    serveConfig({});
    CodePage *page = openCode({{"type", "register"}});
    ASSERT_NE(page, nullptr);
    // The session is set directly, with its end 30 days ahead; the ASSERT makes sure that the
    // model takes it as signed in before the token is refused.
    app::User user;
    user.data = QJsonObject{{"status", "ok"}};
    user.token = "tok-1";
    user.uid = "1001";
    user.name = "demo";
    user.type = "vip";
    user.endTime = QDateTime::currentDateTime().addDays(30);
    users()->setSession(user);
    ASSERT_TRUE(users()->isSignedIn());
    refuseWith(kSignUpCode, "invalid token");
    typeInto(page->emailField()->lineEdit(), "someone@example.com");
    pressSubmit(page);
    // One call and no second try. The address stays unmarked, and with the label back on the
    // button the page can be used again.
    EXPECT_EQ(service.callCount(kSignUpCode), 1u);
    EXPECT_FALSE(page->state().codeSentFor.contains("someone@example.com"));
    EXPECT_TRUE(spinUntil([&] { return page->submitButton()->showsLabel(); }, std::chrono::seconds(10)));
    EXPECT_EQ(topRoute(page)->name(), "code");
}

TEST_P(CodePageTest, PhoneSignUpSendsTheFullNumberAndHandsOverThePhoneValue)
{
    serveConfig({{"phone_register_status", "on"}, {"default_register_method", "phone"}, {"phone_countries", "cn|hk"}});
    CodePage *page = openCode({{"type", "register"}, {"prev", "login"}});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->state().accountMethod, "phone");
    EXPECT_TRUE(visible(page->phoneInput()));
    EXPECT_EQ(page->phoneInput()->offeredCountries(), (QStringList{"CN", "HK"}));
    EXPECT_TRUE(visible(page->methodButton("email")));
    // The current method has no button, as a button only offers a switch to another one.
    EXPECT_FALSE(visible(page->methodButton("phone")));
    EXPECT_TRUE(visible(page->methodDivider()));
    EXPECT_EQ(page->subtitleLabel()->text(), app::translate("phone_number"));

    page->phoneInput()->chooseCountry("CN");
    typeInto(page->phoneInput()->numberField(), "138 0013 8000");
    // The field keeps the national number only; the blanks go as they are typed.
    EXPECT_EQ(page->phoneInput()->numberField()->text(), "13800138000");
    // The national digits and the chosen country join to the full number: 138 0013 8000 under CN
    // becomes +8613800138000. The request leaves out the plus, while the hand-over to register
    // keeps the whole value.
    EXPECT_EQ(page->state().phoneValue, (PhoneNumberValue{"+8613800138000", "+86", "CN"}));
    screenshot("code_page_phone");
    service.clearCalls();
    pressSubmit(page);
    const auto calls = callsTo(kSignUpCode);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fields.textOf("name"), "8613800138000");
    EXPECT_EQ(calls[0].fields.textOf("type"), "phone");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->paragraphs().first().contains(app::translate("code_send_phone_label")));
    click(dialog()->button());
    ASSERT_TRUE(waitUntilTop(page, "register"));
    const QVariantMap extra = extraOf(topRoute(page));
    EXPECT_EQ(extra.value("accType").toString(), "phone");
    EXPECT_EQ(extra.value("name").toString(), "");
    EXPECT_EQ(extra.value("phone").value<PhoneNumberValue>(), (PhoneNumberValue{"+8613800138000", "+86", "CN"}));
}

TEST_P(CodePageTest, PhoneArgumentOfAnotherCountryStartsOnTheFirstAllowedOne)
{
    serveConfig({{"phone_register_status", "on"}, {"phone_countries", "cn|hk"}});
    CodePage *page = openCode({{"type", "register"},
                               {"phone", QVariant::fromValue(PhoneNumberValue{"+12125550123", "+1", "US"})}});
    ASSERT_NE(page, nullptr);
    // US is not among cn and hk, so the number is dropped, not reread as a Chinese one, and the
    // field starts empty on the first allowed country.
    EXPECT_EQ(page->state().phoneValue, (PhoneNumberValue{"", "+86", "CN"}));
    EXPECT_EQ(page->phoneInput()->numberField()->text(), "");
}

TEST_P(CodePageTest, UsernameSuggestionsAreShownAndTheChosenOneIsSent)
{
    serveConfig({{"username_register_status", "on"}, {"username_suggestion_status", "on"}});
    CodePage *page = openCode({{"type", "register"}, {"prev", "login"}});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->state().accountMethod, "email");
    ASSERT_TRUE(visible(page->methodButton("username")));
    // Cleared before the click, so the single call counted below shows that the names are asked
    // for once, when the method is chosen.
    service.clearCalls();
    click(page->methodButton("username"));
    // Three radios for two suggestions: the last one is the choice of a name of one's own, and the
    // text field stays hidden until it is picked.
    ASSERT_TRUE(spinUntil([&] { return page->suggestionRadios().size() == 3; }, std::chrono::seconds(10)));
    settle();
    EXPECT_EQ(service.callCount(kSuggestions), 1u);
    EXPECT_EQ(page->state().accountMethod, "username");
    EXPECT_EQ(page->suggestionRadios()[0]->text(), "swift_fox_17");
    EXPECT_TRUE(page->suggestionRadios()[0]->isChecked());
    EXPECT_EQ(page->suggestionRadios()[2]->text(), app::translate("create_username_option"));
    EXPECT_FALSE(visible(page->usernameField()));
    EXPECT_EQ(page->subtitleLabel()->text(), app::translate("username_title"));
    EXPECT_EQ(page->submitButton()->text(), app::translate("next_step"));
    screenshot("code_page_suggestions");

    // The second suggestion, then a name of one's own, which the field lower-cases.
    click(page->suggestionRadios()[1]);
    EXPECT_EQ(page->state().chosenSuggestion, QString("calm_river_42"));
    click(page->suggestionRadios()[2]);
    EXPECT_FALSE(page->state().chosenSuggestion.has_value());
    ASSERT_TRUE(visible(page->usernameField()));
    typeInto(page->usernameField(), "My_Own_Name");
    EXPECT_EQ(page->usernameField()->text(), "my_own_name");
    // Going back to a suggestion must win over my_own_name, which was typed in between; the
    // request below carries swift_fox_17.
    click(page->suggestionRadios()[0]);

    pressSubmit(page);
    const auto calls = callsTo(kSignUpCode);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fields.textOf("name"), "swift_fox_17");
    EXPECT_EQ(calls[0].fields.textOf("type"), "username");
    // The image is kept in a static map of UserModel under the account name, not in the route
    // arguments, where captchaImageBase64 stays empty. The map outlives the page, so the test
    // empties it at the end.
    EXPECT_FALSE(app::UserModel::captchaImages().value("swift_fox_17").isEmpty());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialogTitle(dialog()), app::translate("code_username_register_code_send_success"));
    click(dialog()->button());
    ASSERT_TRUE(waitUntilTop(page, "register"));
    const QVariantMap extra = extraOf(topRoute(page));
    EXPECT_EQ(extra.value("accType").toString(), "username");
    EXPECT_EQ(extra.value("username").toString(), "swift_fox_17");
    EXPECT_EQ(extra.value("captchaImageBase64").toString(), "");
    app::UserModel::captchaImages().clear();
}

TEST_P(CodePageTest, EmptyOrFailedSuggestionsLeaveTheUsernameField)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed" : "empty");
        // Each round builds on the scenario the last one left, so the second has both the emptied
        // list and the refusal.
        fake::AuthScenario scenario = auth->scenario();
        scenario.suggestions.clear();
        if (fails)
            scenario.refusals[kSuggestions] = "server busy";
        auth->setScenario(scenario);
        serveConfig({{"username_register_status", "on"}, {"username_suggestion_status", "on"}});
        CodePage *page = openCode({{"type", "register"}});
        ASSERT_NE(page, nullptr);
        click(page->methodButton("username"));
        // The method could switch while the request still runs; waiting for both means the outcome
        // has been applied. A failure ends like an empty list: the method is username, with the
        // plain field and no dialog.
        ASSERT_TRUE(spinUntil([&] { return page->state().accountMethod == "username" && !page->state().codeRequestBusy; },
                              std::chrono::seconds(10)));
        settle();
        EXPECT_TRUE(page->suggestionRadios().isEmpty());
        EXPECT_TRUE(visible(page->usernameField()));
        EXPECT_EQ(page->subtitleLabel()->text(), app::translate("create_username_option"));
        EXPECT_FALSE(dialogShown());
        // Takes the whole root view down, so the next round's openCode() finds its own page and
        // not this one.
        root.reset();
        settle();
    }
}

TEST_P(CodePageTest, PasswordResetAsksForOneTextAndLetsTheServiceTellItsKind)
{
    // Phone and user names are switched on, yet the reset shows one field and no method buttons,
    // since these switches concern sign-up.
    serveConfig({{"phone_register_status", "on"}, {"username_register_status", "on"}});
    CodePage *page = openCode({{"type", "pass_set"}, {"name", "taken_name"}, {"prev", "login"}});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->state().accountMethod, "email");
    EXPECT_EQ(page->emailField()->text(), "taken_name");
    EXPECT_FALSE(visible(page->methodDivider()));
    for (const char *method : {"email", "phone", "username"})
        EXPECT_FALSE(visible(page->methodButton(method))) << method;
    EXPECT_EQ(page->titleLabel()->text(), app::translate("code_pass_set_title"));
    EXPECT_EQ(page->subtitleLabel()->text(), app::translate("email_or_phone"));
    screenshot("code_page_reset");
    service.clearCalls();
    pressSubmit(page);
    const auto calls = callsTo(kResetCode);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fields.textOf("name"), "taken_name");
    // The sent type follows the text and not the page's method: taken_name goes out as username
    // while accountMethod, and with it accType below, stays email.
    EXPECT_EQ(calls[0].fields.textOf("type"), "username");
    EXPECT_TRUE(callsTo(kSignUpCode).empty());
    ASSERT_NE(dialog(), nullptr);
    click(dialog()->button());
    ASSERT_TRUE(waitUntilTop(page, "register"));
    const QVariantMap extra = extraOf(topRoute(page));
    EXPECT_EQ(extra.value("type").toString(), "pass_set");
    EXPECT_EQ(extra.value("name").toString(), "taken_name");
    EXPECT_EQ(extra.value("accType").toString(), "email");
}

TEST_P(CodePageTest, PasswordResetOfAnUnknownAccountShowsTheRefusal)
{
    serveConfig({});
    CodePage *page = openCode({{"type", "pass_set"}, {"name", "nobody@example.com"}});
    ASSERT_NE(page, nullptr);
    // No refusal is planted; the fake service does not know this account and refuses by itself.
    pressSubmit(page);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialogTitle(dialog()), app::translate("code_send_failed"));
    EXPECT_FALSE(dialog()->paragraphs().isEmpty());
    EXPECT_EQ(topRoute(page)->name(), "code");
}

TEST_P(CodePageTest, TheLoginLinkGoesBackToTheLoginPageOrOpensIt)
{
    serveConfig({});
    CodePage *page = openCode({{"type", "register"}, {"prev", "code"}});
    ASSERT_NE(page, nullptr);
    // `prev` decides what the link does: with code it opens a login page above this one, with
    // login it closes the code page.
    click(page->loginLink());
    ASSERT_TRUE(waitUntilTop(page, "login"));
    EXPECT_EQ(extraOf(topRoute(page)).value("prev").toString(), "code");

    // Opened from the login page, the link closes the code page.
    open("code", QVariantMap{{"type", "register"}, {"prev", "login"}});
    QPointer<CodePage> second;
    ASSERT_TRUE(spinUntil([&] {
        // The first code page still exists beneath the login page, so the search skips it and
        // takes the visible one. QPointer clears itself should the widget be deleted meanwhile.
        for (CodePage *candidate : root->findChildren<CodePage *>())
            if (candidate != page && candidate->isVisible())
                second = candidate;
        return !second.isNull();
    }));
    app::Navigator *navigator = app::Navigator::of(second);
    // Counted before the click: one page fewer means that the link popped the code page, where
    // opening a new login page would make one more.
    const qsizetype depth = navigator->pages().size();
    click(second->loginLink());
    ASSERT_TRUE(spinUntil([&] { return navigator->pages().size() == depth - 1; }));
    EXPECT_EQ(navigator->topPage()->name(), "login");
}

TEST_P(CodePageTest, TheLoginPagesLinksOpenItForSignUpAndPasswordReset)
{
    const struct {
        const char *link;
        QString typed;
        QString type;
        QString email;
    } cases[] = {
        {"register_button", "", "register", ""},
        {"forgot_password_button", "taken@example.com", "pass_set", "taken@example.com"},
    };
    serveConfig({});
    startRoot();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        open("login", QVariantMap{{"prev", "home"}});
        auto *link = waitFor<QPushButton>(QString::fromLatin1(c.link));
        ASSERT_NE(link, nullptr);
        if (!c.typed.isEmpty())
            typeInto(waitFor<app::EmailCompletionField>()->lineEdit(), c.typed);
        click(link);
        CodePage *page = waitFor<CodePage>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->state().args().type, c.type);
        EXPECT_EQ(page->state().args().prev, "login");
        EXPECT_EQ(page->state().emailText, c.email);
        // Back to the login page it came from.
        click(page->loginLink());
        // Waits for the page objects to be deleted, not just hidden, so the next round's waitFor
        // finds the new page. The pop then removes the login page.
        ASSERT_TRUE(spinUntil([&] { return root->findChildren<CodePage *>().isEmpty(); }));
        app::appRootView().router()->pop();
        settle();
    }
}

INSTANTIATE_TEST_SUITE_P(Skins, CodePageTest, ::testing::ValuesIn(kSkinRuns), skinRunName);
// Each suite needs its own line: parameterized tests run only for suites that are instantiated,
// and CodePageRefusals does not inherit the line of CodePageTest.
INSTANTIATE_TEST_SUITE_P(Skins, CodePageRefusals, ::testing::ValuesIn(kSkinRuns), skinRunName);

}  // namespace
}  // namespace mirrow::test
