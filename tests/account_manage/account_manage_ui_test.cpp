// The account management page with the real root view, router, user model and dialogs against the fake
// service, once per skin: what a guest gets in place of the page, the password section's change and
// refusals, and the busy state of an action.
#include "account_page_fixture.h"

#include <QToolButton>

#include "ui/account/email_edit_section.h"
#include "ui/account/password_edit_section.h"
#include "ui/account/phone_edit_section.h"
#include "ui/signin/password_field.h"

namespace mirrow::test {
namespace {

// Each test begins with the root view running in one skin and nobody signed in; a test that needs
// an account calls signIn() before it opens the page. The helpers below press and type on the
// page's real widgets, and the results are then read from the widgets, the fake service and the
// secure store.
class AccountManagePageTest : public AccountPageFixture, public ::testing::WithParamInterface<AccountSkin> {
protected:
    void SetUp() override
    {
        AccountPageFixture::SetUp();
        // A fatal failure in the base SetUp leaves just that function. Without this check the root
        // view would start on a fixture that is half set up.
        ASSERT_FALSE(HasFatalFailure());
        startRoot(GetParam().appId);
    }

    // The names of the pages on the navigator that holds `page`, bottom first.
    static QStringList pageNames(app::Navigator *navigator)
    {
        QStringList names;
        if (navigator)
            for (app::Route *route : navigator->pages())
                names.append(route->name());
        return names;
    }

    // Returns null when the page did not open, so callers assert on the result first. EXPECT is
    // used here because gtest's ASSERT macros need a function that returns void.
    app::PasswordEditSection *openPasswordForm()
    {
        app::AccountManagePage *page = openPage();
        EXPECT_NE(page, nullptr);
        if (!page)
            return nullptr;
        app::PasswordEditSection *section = page->passwordSection();
        click(section->editButton());
        EXPECT_TRUE(section->editing());
        return section;
    }

    // This does not clear the field, so a test that submits another password has to empty it
    // first. It does not wait for the outcome either: callers wait for the dialog or the request.
    void submitPassword(app::PasswordEditSection *section, const QString &password)
    {
        type(section->newPasswordField()->lineEdit(), password);
        click(section->confirmButton());
    }
};

TEST_P(AccountManagePageTest, SignedInUserSeesTheThreeSectionsWithTheAccountsValues)
{
    signIn();
    app::AccountManagePage *page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->emailSection()->valueLabel()->text(), kBobEmail);
    EXPECT_EQ(page->phoneSection()->valueLabel()->text(), kBobPhone);
    EXPECT_EQ(page->passwordSection()->valueLabel()->text(), "***********");
    // The list type is spelled out because the three sections are pointers to different classes,
    // and a plain braced list would have no common type to deduce.
    for (app::EditSection *section :
         std::initializer_list<app::EditSection *>{page->emailSection(), page->phoneSection(), page->passwordSection()}) {
        EXPECT_FALSE(section->form()->isVisible());
        EXPECT_EQ(section->editButton()->text(), app::translate("update"));
    }
    EXPECT_TRUE(dialogs().isEmpty()) << "a signed-in user is not asked to sign in";
    screenshot("account-manage", GetParam().name);

    click(page->emailSection()->editButton());
    EXPECT_TRUE(page->emailSection()->form()->isVisible());
    // One button both opens and closes the form, and its text follows. Later tests press it again
    // to cancel.
    EXPECT_EQ(page->emailSection()->editButton()->text(), app::translate("cancel"));
    click(page->emailSection()->editButton());
    EXPECT_FALSE(page->emailSection()->form()->isVisible()) << "the header button closes the form again";
}

TEST_P(AccountManagePageTest, TextsFollowALanguageChange)
{
    signIn();
    app::AccountManagePage *page = openPage();
    ASSERT_NE(page, nullptr);
    // With this form open, the switch of language is checked on a "cancel" button and the
    // send-code button as well as on the closed password section.
    click(page->phoneSection()->editButton());
    app::LocaleModel &locale = app::LocaleModel::instance();
    const QString before = locale.language();
    // The locale model is shared by the whole process, so the earlier language is put back at the
    // end. The expected Chinese texts are written out, because translate() would follow the same
    // switch and could not show a wrong one.
    locale.setLanguage(QStringLiteral("zh_hans"), root.get());
    auto *title = page->findChild<QLabel *>(QStringLiteral("appBarTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(waitUntil([&] { return title->text() == QStringLiteral("账号管理"); }));
    EXPECT_EQ(page->phoneSection()->editButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(page->passwordSection()->editButton()->text(), QStringLiteral("修改"));
    EXPECT_EQ(page->phoneSection()->sendCodeButton()->text(), QStringLiteral("发送验证码"));
    screenshot("account-manage-zh", GetParam().name);
    locale.setLanguage(before, root.get());
    EXPECT_TRUE(waitUntil([&] { return title->text() == app::translate("account_manage_title"); }));
}

TEST_P(AccountManagePageTest, AccountWithoutEmailShowsNotApplicable)
{
    signIn("8613700137000");
    app::AccountManagePage *page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->emailSection()->valueLabel()->text(), app::translate("not_applicable"));
    EXPECT_EQ(page->phoneSection()->valueLabel()->text(), "8613700137000");
}

TEST_P(AccountManagePageTest, GuestGetsTheAccountRequiredDialogAndClosingItClosesThePage)
{
    app::AccountManagePage *page = openPage();
    ASSERT_NE(page, nullptr);
    // Fetched while the page exists: closing the dialog takes the page away, and the list of pages
    // is still read after that.
    app::Navigator *navigator = app::Navigator::of(page);
    ASSERT_TRUE(pageNames(navigator).contains("accountManage"));
    app::AppDialog *dialog = waitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(titleOf(dialog), app::translate("account_required_title"));
    EXPECT_TRUE(page->isVisible()) << "the page stays under the dialog";
    screenshot("account-manage-guest", GetParam().name);

    // A QPointer becomes null when its object is destroyed. The last wait can therefore accept a
    // deleted page or a hidden one without touching a dangling pointer.
    QPointer<app::AccountManagePage> shown(page);
    ASSERT_NE(dialog->closeIcon(), nullptr);
    click(dialog->closeIcon());
    ASSERT_TRUE(waitUntil([&] { return !pageNames(navigator).contains("accountManage"); }))
        << "closing the dialog without a choice closes the page it stood in for";
    EXPECT_TRUE(waitUntil([&] { return shown.isNull() || !shown->isVisible(); }));
}

TEST_P(AccountManagePageTest, GuestWhoChoosesSignInGetsTheLoginPageInPlaceOfThePage)
{
    app::AccountManagePage *page = openPage();
    ASSERT_NE(page, nullptr);
    app::Navigator *navigator = app::Navigator::of(page);
    // The account page is the last name here. The expected list is this one with the last name
    // exchanged, so a login page pushed on top would make the list one longer and fail.
    const QStringList before = pageNames(navigator);
    app::AppDialog *dialog = waitDialog();
    ASSERT_NE(dialog, nullptr);
    click(dialog->findChild<QAbstractButton *>(QStringLiteral("loginExistingButton")));
    // value() gives an empty string for an index out of range, so a navigator without pages just
    // keeps the wait going.
    ASSERT_TRUE(waitUntil([&] { return pageNames(navigator).value(pageNames(navigator).size() - 1) == "login"; }));
    QStringList expected = before;
    expected.last() = QStringLiteral("login");
    EXPECT_EQ(pageNames(navigator), expected) << "the login page replaces the page, going back skips it";
}

TEST_P(AccountManagePageTest, SigningOutWhileThePageShowsAsksToSignIn)
{
    signIn();
    app::AccountManagePage *page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(dialogs().isEmpty());
    // The session is dropped in the model and the listeners are told, so the page has to notice a
    // sign-out that did not start from its own controls.
    users()->setSession(std::nullopt);
    users()->notifyListeners();
    app::AppDialog *dialog = waitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(titleOf(dialog), app::translate("account_required_title"));
    // The sections must change as well, or the old account's values would remain readable under
    // the dialog.
    EXPECT_EQ(page->emailSection()->valueLabel()->text(), app::translate("not_applicable"));
}

TEST_P(AccountManagePageTest, NewPasswordIsSentAndStoredAsTypedAndTheFormClosesOnceStored)
{
    signIn();
    // An older password is stored first, so the check of the store below proves that it was
    // replaced.
    storeSecurely("password", kPassword);
    app::PasswordEditSection *section = openPasswordForm();
    ASSERT_NE(section, nullptr);
    ASSERT_FALSE(section->passwordVisible());
    EXPECT_EQ(section->newPasswordField()->lineEdit()->echoMode(), QLineEdit::Password);
    click(section->newPasswordField()->eyeButton());
    EXPECT_TRUE(section->passwordVisible());
    EXPECT_EQ(section->newPasswordField()->lineEdit()->echoMode(), QLineEdit::Normal);
    screenshot("account-manage-password", GetParam().name);

    // The spaces at both ends would reveal trimming at any stage. The text is compared in the
    // service's account, in the request and in the secure store.
    submitPassword(section, " fresh pass ");
    app::AppDialog *dialog = waitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(titleOf(dialog), app::translateFirst({"password_update_success_title", "update_success_title"}));
    EXPECT_EQ(textOf(dialog), app::translateFirst({"password_update_success_msg", "update_success_msg"}));
    EXPECT_EQ(auth->account(kBobEmail)->password, " fresh pass ") << "the spaces at the ends are part of the password";
    const fake::FakeCall call = lastCallTo(kResetPasswordPath);
    EXPECT_EQ(call.fields.textOf("new_password"), " fresh pass ");
    EXPECT_EQ(QString::fromStdString(call.fields.textOf("token")), users()->user()->token);
    // The success dialog can be up while the password is still being stored. The closing of the
    // form marks the end of that work, so the store is read after this wait.
    ASSERT_TRUE(waitUntil([&] { return !section->editing(); })) << "the form closes once the password is stored";
    EXPECT_EQ(stored("password"), " fresh pass ");
    // Closing also resets the form: the field is empty and hidden again, although the eye button
    // had revealed it.
    EXPECT_TRUE(section->newPasswordField()->lineEdit()->text().isEmpty());
    EXPECT_FALSE(section->passwordVisible());
    EXPECT_FALSE(section->busy());
}

TEST_P(AccountManagePageTest, RefusedPasswordsShowTheirMessageAndKeepWhatWasTyped)
{
    signIn();
    app::PasswordEditSection *section = openPasswordForm();
    ASSERT_NE(section, nullptr);
    const QString failedTitle = app::translateFirst({"password_update_failed_title", "update_failed_title"});

    // The service refuses the password in use.
    submitPassword(section, kPassword);
    app::AppDialog *same = waitDialog();
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(titleOf(same), failedTitle);
    EXPECT_EQ(textOf(same), app::translate("pass_new_same_msg"));
    screenshot("account-manage-password-refused", GetParam().name);
    EXPECT_EQ(section->newPasswordField()->lineEdit()->text(), kPassword);
    EXPECT_TRUE(section->editing());
    // The section ignores presses while it is busy, so the next attempt has to wait until this one
    // has ended.
    ASSERT_TRUE(waitUntil([&] { return !section->busy() && !spinning(section->confirmButton()); }));
    closeDialogs();

    // Too short: refused before anything is sent.
    const size_t resets = callsTo(kResetPasswordPath);
    section->newPasswordField()->lineEdit()->clear();
    submitPassword(section, "abc12");
    app::AppDialog *tooShort = waitDialog();
    ASSERT_NE(tooShort, nullptr);
    EXPECT_EQ(textOf(tooShort), app::translate("pass_invalid_length"));
    EXPECT_EQ(callsTo(kResetPasswordPath), resets);
    EXPECT_EQ(auth->account(kBobEmail)->password, kPassword);
}

TEST_P(AccountManagePageTest, EnterInTheFieldOrOnTheButtonSubmits)
{
    signIn();
    app::PasswordEditSection *section = openPasswordForm();
    ASSERT_NE(section, nullptr);
    const size_t resets = callsTo(kResetPasswordPath);
    // A password that is too short gives a dialog without a request, so each key press has a
    // visible result and the call count can stay the same.
    type(section->newPasswordField()->lineEdit(), "abc12");
    QTest::keyClick(section->newPasswordField()->lineEdit(), Qt::Key_Return);
    ASSERT_NE(waitDialog(), nullptr) << "Enter in the field submits";
    ASSERT_TRUE(waitUntil([&] { return !section->busy(); }));
    closeDialogs();

    // The refused text is still in the field, so the button submits it again. Return is the main
    // key and Enter the one on the keypad; the test uses one of each.
    section->confirmButton()->setFocus();
    QTest::keyClick(section->confirmButton(), Qt::Key_Enter);
    ASSERT_NE(waitDialog(), nullptr) << "Enter on the focused button submits";
    EXPECT_EQ(callsTo(kResetPasswordPath), resets) << "both refused before any request";
}

TEST_P(AccountManagePageTest, BusyButtonTurnsIntoASpinnerIgnoresPressesAndComesBack)
{
    signIn();
    app::PasswordEditSection *section = openPasswordForm();
    ASSERT_NE(section, nullptr);
    // The reply has to be held back before the submit; otherwise the request could finish before
    // the busy state is seen.
    stall(kResetPasswordPath);
    submitPassword(section, "another1");
    ASSERT_TRUE(waitUntil([&] { return callsTo(kResetPasswordPath) == 1; }));
    ASSERT_TRUE(section->busy());
    ASSERT_TRUE(waitUntil([&] { return spinning(section->confirmButton()); })) << "the pressed button shrinks to a spinner";
    screenshot("account-manage-password-busy", GetParam().name);

    // Both ways of submitting are tried during the request. The calls are counted after the
    // release and the end of the busy state, so a press that was merely queued would show up too.
    click(section->confirmButton());
    QTest::keyClick(section->newPasswordField()->lineEdit(), Qt::Key_Return);
    release(kResetPasswordPath);
    ASSERT_NE(waitDialog(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !section->busy() && !spinning(section->confirmButton()); }))
        << "the spinner ends with the request";
    EXPECT_EQ(callsTo(kResetPasswordPath), 1u) << "presses while busy send nothing";
    // The form stays open here, unlike after a password that was stored.
    EXPECT_TRUE(section->editing());
}

TEST_P(AccountManagePageTest, CancelWhileBusyEndsTheSpinnerAndClosesTheFormAtOnce)
{
    signIn();
    app::PasswordEditSection *section = openPasswordForm();
    ASSERT_NE(section, nullptr);
    stall(kResetPasswordPath);
    submitPassword(section, "another1");
    // Waits for the request and the spinner together, so the cancel falls in the middle of a
    // request the service already has.
    ASSERT_TRUE(waitUntil([&] { return callsTo(kResetPasswordPath) == 1 && spinning(section->confirmButton()); }));
    // The header button acts as cancel while the form is open. It frees the section at once,
    // though the answer to the request is still to come.
    click(section->editButton());
    EXPECT_FALSE(section->busy());
    EXPECT_FALSE(section->editing());
    EXPECT_TRUE(section->newPasswordField()->lineEdit()->text().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !spinning(section->confirmButton()); }));
    release(kResetPasswordPath);
    // The late failure still reports, over the closed form.
    EXPECT_NE(waitDialog(), nullptr);
    // The late answer may show its dialog but must not open the form again.
    EXPECT_FALSE(section->editing());
}

// Runs each test above once for every entry of kAccountSkins. The skin's name also goes to
// screenshot(), which tells the pictures of one test apart.
INSTANTIATE_TEST_SUITE_P(Skins, AccountManagePageTest, ::testing::ValuesIn(kAccountSkins), accountSkinName);

}  // namespace
}  // namespace mirrow::test
