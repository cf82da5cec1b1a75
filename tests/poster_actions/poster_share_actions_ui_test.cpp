/*
 * Drives the poster page's share card through real clicks and key presses, and checks what it
 * shows and what reaches the fake account service, the clipboard and the system share. The tests
 * share one fixture, which builds the card in a lazily opened window and puts a recording share
 * into the platform registry. A typical test sets the service's answer, makes the card, shows the
 * window, types an address, sends, and then reads the card, the open dialogs and the recorded
 * request. The card must be made before the window is shown. Parameterised suites hold the
 * variations as named rows.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "platform/platform_error.h"
#include "platform/platform_registry.h"
#include "platform/share.h"
#include "poster_actions/poster_actions_fixture.h"
#include "support/case_names.h"
#include "ui/posters/poster_share_actions.h"
#include "ui/shell/widgets/message_bar.h"
#include "ui/signin/email_completion_field.h"

namespace mirrow::test {
namespace {

// The fake service records calls by path, so both the request counts and the field checks below
// depend on this matching the path the card's send really uses.
constexpr const char *kPosterEmailPath = "/api/v3/email/poster";

// Records what the card hands to the system's share; answers `result`, or raises `failure` when set.
class RecordingShare final : public platform::Share {
public:
    // Texts in call order. A text is recorded before any failure is raised, so a share that fails
    // still leaves its entry here.
    QStringList texts;
    platform::ShareResult result = platform::ShareResult::Success;
    // Takes precedence over `result`: when this is not empty the call throws and `result` is never
    // returned.
    QString failure;

    QCoro::Task<platform::ShareResult> shareText(QString text, QString) override
    {
        texts.append(text);
        // The function is a coroutine because of the co_return below, so this exception is held in
        // the task and reaches whoever awaits it, not the code that merely calls shareText.
        if (!failure.isEmpty())
            throw platform::PlatformError(failure);
        co_return result;
    }
    QCoro::Task<platform::ShareResult> shareFiles(QStringList, QString) override
    {
        // Sharing files is refused without being recorded, so a card that shared its link as a
        // file would leave `texts` empty and fail the link test.
        co_return platform::ShareResult::Unavailable;
    }
};

// Adds the share fake, the domain list and the card's helpers to the poster window. Tests change
// the service's answer or the share's result before the action that uses it.
class PosterShareActionsTest : public PosterActionsTest {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base only returns from the base's own SetUp, so the check after
        // it is what stops this one from carrying on with a half-built fixture.
        PosterActionsTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        platform::registry().provide<platform::Share>(share);
        // The domains offered under the address field come from this pattern. The completion rows
        // expect them in the order written here: a bare "@" gives "@gmail.com", "@googlemail.com",
        // "@qq.com".
        app::RemoteConfig::instance().replace(
            {{QStringLiteral("email_whitelist"), QStringLiteral("@(gmail.com|googlemail.com|qq.com)")}});
        useSkin("mirrow");
    }

    void TearDown() override
    {
        // A test that stopped before opening a window has none to search for dialogs. Where there
        // is one, its dialogs must be closed while it still exists, because the base TearDown
        // destroys it.
        if (window)
            closeDialogs();
        platform::registry().remove<platform::Share>();
        PosterActionsTest::TearDown();
    }

    // Builds the card and puts it in the page's column. The result is a plain pointer to a widget
    // that belongs to the window, so it is valid only until the window goes or the test deletes
    // the card. Call it before show(), which adds the stretch that closes the column.
    app::PosterShareActions *makeActions(std::optional<QString> link, std::optional<QString> code,
                                         const QString &kind = QStringLiteral("store_credit"))
    {
        // `sender`, `message` and `column` are null until openWindow makes them, so a window must
        // exist before the card is built. A test that wants another size opens its own window
        // first, and this leaves it alone.
        if (!window)
            openWindow();
        std::function<void()> onShare = [this] { ++imageShares; };
        std::function<void()> onSave = [this] { ++imageSaves; };
        auto *actions = new app::PosterShareActions(onShare, onSave, std::move(link), QStringLiteral("Gift link"),
                                                    std::move(code), QStringLiteral("Gift code"), kind, sender, message);
        column->addWidget(actions);
        return actions;
    }

    // Sets the answer for sends in general. It can be called again between two sends, as the test
    // for an earlier error does, to make the second one end differently.
    void setPosterEmail(fake::PosterEmailAnswer answer)
    {
        editAccount([&](fake::AccountScenario &s) { s.posterEmail.answer = answer; });
    }

    // Types at the cursor without clearing the field, so a second address needs a clear() first. A
    // failed wait for focus ends only this helper, and the test goes on.
    void typeAddress(app::PosterShareActions *actions, const QString &text)
    {
        QLineEdit *edit = actions->emailEdit();
        // A line edit selects all its text when focus comes by Tab, and the first key would then
        // replace it. This reason leaves the text and the cursor as they are.
        edit->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(spinUntil([&] { return edit->hasFocus(); }));
        QTest::keyClicks(edit, text);
    }

    // Presses the send button and waits for the outcome.
    void sendAndWait(app::PosterShareActions *actions)
    {
        // The card is already sending when the click returns, so the wait below cannot end before
        // the request has begun. An address refused on the spot never starts sending, and the wait
        // then ends at once.
        QTest::mouseClick(actions->sendButton(), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !actions->sending(); }, std::chrono::seconds(10)));
        QApplication::processEvents();
    }

    // Finds the label by its object name within the field. The result is null if that name
    // changes, and callers use it without a check.
    QLabel *errorLine(app::PosterShareActions *actions) const
    {
        return actions->emailField()->findChild<QLabel *>(QStringLiteral("fieldError"));
    }

    // The registry is given this same object, so setting `result` or `failure` in a test changes
    // what the card's next share gets, even after SetUp.
    std::shared_ptr<RecordingShare> share = std::make_shared<RecordingShare>();
    int imageShares = 0;
    int imageSaves = 0;
};

// The poster section always shows; the e-mail and code sections need a code, the link section a link. An
// empty text counts as none.
struct SectionCase {
    // `link` and `code` are the inputs. `emailAndCode` and `link_` are the expected outcome:
    // whether those sections exist. One flag covers two sections because both depend on the code.
    const char *name;
    std::optional<QString> link;
    std::optional<QString> code;
    bool emailAndCode;
    bool link_;
};

class PosterShareSectionsTest : public PosterShareActionsTest, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(PosterShareSectionsTest, SectionsFollowTheCodeAndTheLink)
{
    const SectionCase &c = GetParam();
    app::PosterShareActions *actions = makeActions(c.link, c.code);
    show();
    EXPECT_TRUE(actions->saveImageButton()->isVisible());
    EXPECT_TRUE(actions->shareImageButton()->isVisible());
    // A section that does not apply is not built at all: its accessor gives null, not a hidden
    // widget.
    EXPECT_EQ(actions->emailSection() != nullptr, c.emailAndCode);
    EXPECT_EQ(actions->codeSection() != nullptr, c.emailAndCode);
    EXPECT_EQ(actions->linkSection() != nullptr, c.link_);

    // The image buttons are the page's.
    QTest::mouseClick(actions->saveImageButton(), Qt::LeftButton);
    QTest::mouseClick(actions->shareImageButton(), Qt::LeftButton);
    EXPECT_EQ(imageSaves, 1);
    EXPECT_EQ(imageShares, 1);
}

// In the last row both optionals hold a value, a QString without text, so the row fails if the
// card tests only whether an optional is set.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PosterShareSectionsTest,
    ::testing::Values(
        SectionCase{"code_and_link", QStringLiteral("https://127.0.0.1/gift?sc=AB12"), QStringLiteral("AB12"), true, true},
        SectionCase{"code_only", std::nullopt, QStringLiteral("AB12"), true, false},
        SectionCase{"link_only", QStringLiteral("https://127.0.0.1/invite?u=7"), std::nullopt, false, true},
        SectionCase{"neither", std::nullopt, std::nullopt, false, false},
        SectionCase{"empty_texts_are_none", QString(), QString(), false, false}),
    testsupport::ByName{});

// Domain suggestions under the address field, and what taking one leaves in the field.
enum class Take { Nothing, Tap, Enter };
struct CompletionCase {
    // `offered` is compared as a whole, order included. `row` is the list row to click for Tap,
    // and the number of Down presses before Return for Enter, so 0 accepts the row that is
    // highlighted from the start.
    const char *name;
    const char *typed;
    QStringList offered;
    Take take;
    int row;
    const char *result;
};

class PosterEmailCompletionTest : public PosterShareActionsTest,
                                  public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(PosterEmailCompletionTest, SuggestsTheDomainsThatContainTheTypedPartAndCompletesIt)
{
    const CompletionCase &c = GetParam();
    app::PosterShareActions *actions = makeActions(std::nullopt, QStringLiteral("AB12"));
    show();
    typeAddress(actions, QString::fromUtf8(c.typed));
    app::EmailCompletionField *field = actions->emailField();
    EXPECT_EQ(field->visibleOptions(), c.offered);

    if (c.take == Take::Tap) {
        auto *list = window->findChild<QListWidget *>(QStringLiteral("email_suggestions"));
        ASSERT_NE(list, nullptr);
        // An item view takes its mouse input on the viewport, and visualItemRect gives coordinates
        // in that same viewport, so the click has to go there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(c.row)).center());
    } else if (c.take == Take::Enter) {
        for (int step = 0; step < c.row; ++step)
            QTest::keyClick(actions->emailEdit(), Qt::Key_Down);
        QTest::keyClick(actions->emailEdit(), Qt::Key_Return);
    }
    EXPECT_EQ(actions->emailEdit()->text(), QString::fromUtf8(c.result));
    // Taking a suggestion must leave the user able to type on: focus stays in the field, even
    // after a click on the list, and the cursor stands behind the last character.
    EXPECT_TRUE(actions->emailEdit()->hasFocus());
    EXPECT_EQ(actions->emailEdit()->cursorPosition(), actions->emailEdit()->text().size());
    // Enter completes; it never sends.
    QTest::keyClick(actions->emailEdit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(actions->sending());
    EXPECT_EQ(service.callCount(kPosterEmailPath), 0u);
}

// The two listed domains that contain "@g", in the order of the configured pattern. "@qq.com" does
// not contain it and drops out.
const QStringList kGmailDomains = {QStringLiteral("@gmail.com"), QStringLiteral("@googlemail.com")};

INSTANTIATE_TEST_SUITE_P(
    Typed, PosterEmailCompletionTest,
    ::testing::Values(
        CompletionCase{"no_at_no_list", "ann", {}, Take::Nothing, 0, "ann"},
        CompletionCase{"bare_at_offers_all", "ann@", {"@gmail.com", "@googlemail.com", "@qq.com"}, Take::Nothing, 0, "ann@"},
        CompletionCase{"first_letters_tap", "ann@g", kGmailDomains, Take::Tap, 1, "ann@googlemail.com"},
        CompletionCase{"first_letters_enter_on_highlight", "ann@g", kGmailDomains, Take::Enter, 1, "ann@googlemail.com"},
        CompletionCase{"case_kept_in_the_local_part", "Ann.B@QQ", {"@qq.com"}, Take::Enter, 0, "Ann.B@qq.com"},
        CompletionCase{"an_entry_typed_in_full_is_hidden", "ann@gmail.com", {}, Take::Nothing, 0, "ann@gmail.com"}),
    testsupport::ByName{});

// The request carries the poster's texts and the kind; the success dialog's words come from the kind's
// keys before the plain ones.
struct SendCase {
    // `kind` goes to the service unchanged as `pass_type` and also picks the dialog's title:
    // "share" has a title key of its own, while "store_credit" ends at the plain key.
    const char *name;
    const char *kind;
    std::optional<QString> link;
    QString dialogTitleKey;
};

class PosterEmailSendTest : public PosterShareActionsTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(PosterEmailSendTest, SendsThePostersTextsAndThanksInTheKindsWords)
{
    const SendCase &c = GetParam();
    app::PosterShareActions *actions = makeActions(c.link, QStringLiteral("AB12"), QString::fromLatin1(c.kind));
    // The "&", "=", "%" and line break all have a meaning in form encoding. Unless they are
    // escaped, they would split or alter the fields that are compared below.
    sender->setText(QStringLiteral("Alice & Bob"));
    message->setPlainText(QStringLiteral("Enjoy=100%\nfrom us"));
    show();

    // A refusal first: its line stays until a send succeeds.
    typeAddress(actions, QStringLiteral("nobody"));
    QTest::mouseClick(actions->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(actions->errorText().has_value());
    // Without this the next address would be typed on to the end of "nobody".
    actions->emailEdit()->clear();
    typeAddress(actions, QStringLiteral("  friend@example.com "));
    sendAndWait(actions);

    // One call for two presses: "nobody" is turned down in the card and never reaches the service.
    // The blanks around the second address are gone from the `to` field.
    ASSERT_EQ(service.callCount(kPosterEmailPath), 1u);
    const fake::Json fields = service.lastCallTo(kPosterEmailPath).fields;
    EXPECT_EQ(fields.textOf("to"), "friend@example.com");
    EXPECT_EQ(fields.textOf("pass_type"), c.kind);
    EXPECT_EQ(fields.textOf("redeem_code"), "AB12");
    EXPECT_EQ(fields.textOf("sender_name"), "Alice & Bob");
    EXPECT_EQ(fields.textOf("message"), "Enjoy=100%\nfrom us");
    // Without a link the field is left out of the request, not sent empty.
    EXPECT_EQ(fields.find("qr_link") != nullptr, c.link.has_value());
    if (c.link) {
        EXPECT_EQ(fields.textOf("qr_link"), c.link->toStdString());
    }
    EXPECT_FALSE(fields.textOf("token").empty());

    EXPECT_TRUE(actions->emailEdit()->text().isEmpty());
    EXPECT_FALSE(actions->errorText().has_value());
    EXPECT_FALSE(errorLine(actions)->isVisible());
    const QList<app::AppDialog *> dialogs = openDialogs(window.get());
    ASSERT_EQ(dialogs.size(), 1);
    const QStringList shown = dialogParagraphTexts(dialogs.first());
    EXPECT_TRUE(dialogs.first()->findChild<QLabel *>() != nullptr);
    // The title may be in any label of the dialog, so all are searched for the translated text.
    // The key is printed on failure because the flag alone would not say which title was missing.
    bool titled = false;
    for (QLabel *label : dialogs.first()->findChildren<QLabel *>())
        titled = titled || label->text() == app::translate(c.dialogTitleKey);
    EXPECT_TRUE(titled) << c.dialogTitleKey.toStdString();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.first().contains(QStringLiteral("friend@example.com"))) << shown.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PosterEmailSendTest,
    ::testing::Values(SendCase{"gift_card_with_link", "store_credit", QStringLiteral("https://127.0.0.1/gift?sc=AB12"),
                               QStringLiteral("code_email_success_title")},
                      SendCase{"referral_without_link", "share", std::nullopt,
                               QStringLiteral("share_code_email_success_title")}),
    testsupport::ByName{});

TEST_F(PosterShareActionsTest, ASecondSendWhileOneRunsSendsNothing)
{
    // The delay keeps the first request running while the test takes its screenshot and makes
    // three more attempts. With a quick answer those attempts could turn into valid new sends.
    setPosterEmail({fake::PosterEmailAnswer::Kind::Slow, {}, std::chrono::milliseconds(1200)});
    app::PosterShareActions *actions = makeActions(std::nullopt, QStringLiteral("AB12"));
    show();
    typeAddress(actions, QStringLiteral("friend@example.com"));
    QTest::mouseClick(actions->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(actions->sending());
    EXPECT_FALSE(actions->sendButton()->isEnabled());
    EXPECT_TRUE(actions->progressBar()->isVisible());
    saveScreenshot(window.get(), QStringLiteral("poster-share-actions-sending"));

    // A press on the disabled button, Enter in the field and a direct call: none starts another request.
    QTest::mouseClick(actions->sendButton(), Qt::LeftButton);
    QTest::keyClick(actions->emailEdit(), Qt::Key_Return);
    // The direct call does not pass through the disabled button, so it tests the card's own guard.
    // It must return without waiting for the running request, or the check that follows would find
    // the card idle.
    runTask(actions->sendGiftCodeEmail());
    EXPECT_TRUE(actions->sending());
    ASSERT_TRUE(spinUntil([&] { return !actions->sending(); }, std::chrono::seconds(10)));
    QApplication::processEvents();
    EXPECT_EQ(service.callCount(kPosterEmailPath), 1u);
    EXPECT_TRUE(actions->sendButton()->isEnabled());
    EXPECT_FALSE(actions->progressBar()->isVisible());
    EXPECT_EQ(openDialogs(window.get()).size(), 1);
}

TEST_F(PosterShareActionsTest, AnOutcomeAfterTheCardWentShowsNothing)
{
    setPosterEmail({fake::PosterEmailAnswer::Kind::Slow, {}, std::chrono::milliseconds(600)});
    app::PosterShareActions *actions = makeActions(std::nullopt, QStringLiteral("AB12"));
    show();
    typeAddress(actions, QStringLiteral("friend@example.com"));
    QTest::mouseClick(actions->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(actions->sending());
    // The card goes while its request is still open, so whatever handles the answer must not touch
    // it. `actions` is dangling from here on, and only the service and the window are looked at.
    delete actions;
    ASSERT_TRUE(spinUntil([&] { return service.callCount(kPosterEmailPath) == 1u; }));
    // Longer than the 600 ms answer delay, which leaves about 300 ms in which a wrongly shown
    // dialog would appear.
    QTest::qWait(900);
    EXPECT_TRUE(openDialogs(window.get()).isEmpty());
}

// What the line under the address field says for each way a send can fail, and that typing clears it.
struct ErrorCase {
    // `text` is wording that comes from the service and is expected as it stands, while `key`
    // names one of the app's own messages. `requests` is 0 where the card refuses the address
    // itself and 1 where the service was asked.
    const char *name;
    const char *address;
    fake::PosterEmailAnswer answer;
    // Empty: the translation of `key`.
    QString text;
    QString key;
    size_t requests;
};

class PosterEmailErrorTest : public PosterShareActionsTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(PosterEmailErrorTest, TheLineUnderTheFieldSaysWhyAndTypingClearsIt)
{
    const ErrorCase &c = GetParam();
    setPosterEmail(c.answer);
    editAccount([](fake::AccountScenario &s) {
        s.posterEmail.byRecipient = fake::demoAccountScenario().posterEmail.byRecipient;
    });
    app::PosterShareActions *actions = makeActions(std::nullopt, QStringLiteral("AB12"));
    show();
    typeAddress(actions, QString::fromUtf8(c.address));
    sendAndWait(actions);

    const QString expected = c.text.isEmpty() ? app::translate(c.key) : c.text;
    EXPECT_EQ(service.callCount(kPosterEmailPath), c.requests);
    ASSERT_TRUE(actions->errorText().has_value());
    EXPECT_EQ(*actions->errorText(), expected);
    EXPECT_TRUE(errorLine(actions)->isVisible());
    EXPECT_EQ(errorLine(actions)->text(), expected);
    // The line can hold text sent by the service, so it must be shown literally and not read as
    // markup.
    EXPECT_EQ(errorLine(actions)->textFormat(), Qt::PlainText);
    EXPECT_TRUE(openDialogs(window.get()).isEmpty());
    // The address stays for another try.
    EXPECT_EQ(actions->emailEdit()->text(), QString::fromUtf8(c.address));
    EXPECT_TRUE(actions->sendButton()->isEnabled());

    QTest::keyClicks(actions->emailEdit(), QStringLiteral("x"));
    EXPECT_FALSE(actions->errorText().has_value());
    EXPECT_FALSE(errorLine(actions)->isVisible());
}

using Kind = fake::PosterEmailAnswer::Kind;
// The address of three blanks counts as empty once trimmed, and gets the same message as a
// malformed one without a request. The blanks themselves stay in the field.
INSTANTIATE_TEST_SUITE_P(
    Failures, PosterEmailErrorTest,
    ::testing::Values(
        ErrorCase{"not_an_address", "friend.example.com", {}, {}, QStringLiteral("email_invalid"), 0},
        ErrorCase{"empty_address", "   ", {}, {}, QStringLiteral("email_invalid"), 0},
        ErrorCase{"refused_with_a_reason", "friend@example.com", {Kind::Refused, "mailbox full"},
                  QStringLiteral("mailbox full"), {}, 1},
        ErrorCase{"service_error_with_a_message", "friend@example.com", {Kind::Failing, "mail relay down"},
                  QStringLiteral("mail relay down"), {}, 1},
        ErrorCase{"refused_for_this_recipient_only", "refused@example.com", {},
                  QStringLiteral("mailbox full"), {}, 1},
        // The account model words an error that has no text of its own.
        ErrorCase{"service_error_without_a_message", "friend@example.com", {Kind::Failing, ""}, {},
                  QStringLiteral("unexpected_error"), 1}),
    testsupport::ByName{});

// Pressing send again does not clear the line as typing does. The old reason stays while the
// request runs and goes when it succeeds.
TEST_F(PosterShareActionsTest, AnEarlierErrorStaysWhileTheNextRequestRuns)
{
    setPosterEmail({Kind::Refused, "mailbox full"});
    app::PosterShareActions *actions = makeActions(std::nullopt, QStringLiteral("AB12"));
    show();
    typeAddress(actions, QStringLiteral("friend@example.com"));
    sendAndWait(actions);
    ASSERT_EQ(actions->errorText(), QStringLiteral("mailbox full"));

    setPosterEmail({Kind::Slow, {}, std::chrono::milliseconds(500)});
    QTest::mouseClick(actions->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(actions->sending());
    EXPECT_EQ(actions->errorText(), QStringLiteral("mailbox full"));
    ASSERT_TRUE(spinUntil([&] { return !actions->sending(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(actions->errorText().has_value());
}

TEST_F(PosterShareActionsTest, CopiesTheLinkAndTheCodeAndSharesTheLink)
{
    // The "&" in the link shows that it is copied and shared exactly as given, with nothing
    // escaped or cut off.
    const QString link = QStringLiteral("https://127.0.0.1/gift?sc=AB12&u=7");
    app::PosterShareActions *actions = makeActions(link, QStringLiteral("AB12"));
    show();

    QTest::mouseClick(actions->copyLinkButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    QTest::mouseClick(actions->copyCodeButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("AB12"));

    QTest::mouseClick(actions->shareLinkButton(), Qt::LeftButton);
    // The share runs as a task, so its effect is waited for, while the clipboard is read straight
    // after each click. Comparing the whole list also proves that the link was shared only once.
    ASSERT_TRUE(spinUntil([&] { return !share->texts.isEmpty(); }));
    EXPECT_EQ(share->texts, QStringList{link});
}

// A share that cannot go anywhere says so instead of doing nothing.
struct ShareFailureCase {
    // The two ways to fail: the share returns a result that is not a success, or it throws. When
    // `failure` is set the `result` is not reached, which is why the second row can say Success.
    // `detail` is the text expected inside the notice.
    const char *name;
    platform::ShareResult result;
    QString failure;
    QString detail;
};

class PosterLinkShareFailureTest : public PosterShareActionsTest,
                                   public ::testing::WithParamInterface<ShareFailureCase> {};

TEST_P(PosterLinkShareFailureTest, AFailedLinkShareShowsTheFailureNotice)
{
    const ShareFailureCase &c = GetParam();
    share->result = c.result;
    share->failure = c.failure;
    app::PosterShareActions *actions = makeActions(QStringLiteral("https://127.0.0.1/invite?u=7"), std::nullopt);
    show();
    QTest::mouseClick(actions->shareLinkButton(), Qt::LeftButton);
    const QString notice =
        app::translate(QStringLiteral("share_fail_msg"), std::nullopt, {{QStringLiteral("detail"), c.detail}});
    // The notice appears only after the share task has ended, so the search is repeated. It needs
    // a visible bar with exactly this text, so a bar with another message does not count.
    ASSERT_TRUE(spinUntil([&] {
        for (app::MessageBar *bar : window->findChildren<app::MessageBar *>())
            if (bar->isVisible() && bar->text() == notice)
                return true;
        return false;
    })) << notice.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Shares, PosterLinkShareFailureTest,
    ::testing::Values(ShareFailureCase{"nothing_to_share_with", platform::ShareResult::Unavailable, {},
                                       QStringLiteral("no program to share with")},
                      ShareFailureCase{"platform_error", platform::ShareResult::Success, QStringLiteral("bus gone"),
                                       QStringLiteral("bus gone")}),
    testsupport::ByName{});

class PosterShareActionsLookTest : public PosterShareActionsTest, public ::testing::WithParamInterface<PosterSkin> {};

TEST_P(PosterShareActionsLookTest, ActionsScreenshots)
{
    // Replaces the skin chosen in SetUp, and has to come before openWindow, which applies the
    // theme and the page background of whichever skin is current.
    useSkin(GetParam().appId);
    const QString skin = QString::fromLatin1(GetParam().name);
    // Opened here so that makeActions finds a window and does not open one at the default height
    // of 760.
    openWindow({420, 900});
    app::PosterShareActions *actions =
        makeActions(QStringLiteral("https://127.0.0.1/gift?sc=MIRROW-2024-GIFT&u=1001"), QStringLiteral("MIRROW-2024-GIFT"));
    show();
    // Every button's label fits: none is cut.
    for (QPushButton *button : actions->findChildren<QPushButton *>())
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text())) << button->objectName().toStdString();
    saveScreenshot(window.get(), QStringLiteral("poster-share-actions-%1").arg(skin));

    typeAddress(actions, QStringLiteral("friend.example.com"));
    QTest::mouseClick(actions->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(actions->errorText().has_value());
    saveScreenshot(window.get(), QStringLiteral("poster-share-actions-error-%1").arg(skin));
    actions->emailEdit()->clear();
    typeAddress(actions, QStringLiteral("friend@g"));
    ASSERT_TRUE(actions->emailField()->suggestionsVisible());
    saveScreenshot(window.get(), QStringLiteral("poster-share-actions-suggestions-%1").arg(skin));

    QTest::keyClick(actions->emailEdit(), Qt::Key_Return);
    sendAndWait(actions);
    ASSERT_EQ(openDialogs(window.get()).size(), 1);
    saveScreenshot(window.get(), QStringLiteral("poster-share-actions-sent-%1").arg(skin));
}

// The skin's name ends both the test's name and its screenshot files, so the pictures of one skin
// do not overwrite those of the other.
INSTANTIATE_TEST_SUITE_P(Skins, PosterShareActionsLookTest, ::testing::ValuesIn(kPosterSkins), posterSkinName);

}  // namespace
}  // namespace mirrow::test
