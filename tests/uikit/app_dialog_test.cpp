/*
 * Opens dialogs in a fresh window for each skin and checks what they show, how they size
 * themselves and which result they hand back when they close. A test usually fills a config and
 * passes it through the fixture's show(), which adds the layer and lets the window settle; it then
 * finds the widgets by object name, so those names are part of what is tested. Results are
 * asynchronous and are read with peek() only once isDone() holds. The main button answers true,
 * the close icon and Esc give an invalid QVariant, and other callers close with a value of their
 * own. The later tests resize the window around HTML paragraphs and compare the dialog's height
 * with what the text needs.
 */
#include "kit_fixture.h"

#include <cmath>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "core/i18n/locale_model.h"
#include "core/navigation/dialog_presenter.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/app_dialog_presenter.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/dialogs/upgrade_prompt.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/scroll_hint_view.h"
#include "support/html_notice.h"
#include "support/open_dialogs.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::test {
namespace {

using app::AppDialog;
using app::AppDialogConfig;

// Each test gets a window of its own, so a dialog that one test leaves open, as several do, is
// gone before the next one counts layers or looks widgets up.
class AppDialogTest : public ::testing::TestWithParam<SkinCase> {
protected:
    void SetUp() override { window = std::make_unique<KitWindow>(QString::fromLatin1(GetParam().appId)); }
    void TearDown() override { window.reset(); }

    // The config is taken by value, so a test can show the same one again. The window settles
    // before the return, so sizes and lookups see a laid-out dialog, but nobody waits for the
    // answer: the result stays open until something closes the layer.
    AsyncResult<QVariant> show(AppDialogConfig config, app::DialogOptions options = {})
    {
        AsyncResult<QVariant> result = app::showAppDialog(window->context(), std::move(config), options);
        window->settle();
        return result;
    }
    // Nothing is cached: the lookup by object name runs at every call, so the same expression
    // reaches the new dialog after an old one has closed. A test that puts another layer on top
    // keeps the pointer instead.
    AppDialog *dialog() const { return window->find<AppDialog>(QStringLiteral("appDialog")); }
    QStringList shownParagraphs() const
    {
        return dialogParagraphTexts(dialog());
    }
    // The search goes through all descendants, so rules count wherever the dialog nests them.
    int rules() const { return int(dialog()->findChildren<QFrame *>(QStringLiteral("dialogRule")).size()); }

    std::unique_ptr<KitWindow> window;
};

// The message is shown as the first paragraph, ahead of the list, and an empty message adds
// nothing. Every case also closes its dialog through the button, so the four cases run in one
// window.
TEST_P(AppDialogTest, ParagraphsAndRules)
{
    struct Case {
        const char *name;
        QString message;
        QStringList paragraphs;
        QStringList shown;
        // Rules stand between texts, so there is one fewer than texts: "Lead", "A", "B" give 2, a
        // single text gives 0, and no text gives 0 as well.
        int rules;
    };
    const Case cases[] = {
        {"two paragraphs", QString(), {"First", "Second"}, {"First", "Second"}, 1},
        {"a message alone", QStringLiteral("Only"), {}, {"Only"}, 0},
        {"message first", QStringLiteral("Lead"), {"A", "B"}, {"Lead", "A", "B"}, 2},
        {"none", QString(), {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppDialogConfig config;
        config.title = QStringLiteral("Title");
        config.message = c.message;
        config.paragraphs = c.paragraphs;
        AsyncResult<QVariant> result = show(config);
        // The dialog's own list and the texts found in its widgets are compared separately, so a
        // paragraph that is stored but not shown fails the second check.
        EXPECT_EQ(dialog()->paragraphs(), c.shown);
        EXPECT_EQ(shownParagraphs(), c.shown);
        EXPECT_EQ(rules(), c.rules);
        // A dialog without texts still has its button.
        ASSERT_NE(dialog()->button(), nullptr);
        EXPECT_EQ(dialog()->button()->objectName(), QStringLiteral("popup_dismiss_button"));
        dialog()->button()->click();
        // The result is read before the window settles: the click itself must complete it, not a
        // later turn of the event loop.
        ASSERT_TRUE(result.isDone());
        EXPECT_EQ(*result.peek(), QVariant(true));
        window->settle();
        EXPECT_EQ(window->layers(), 0);
    }
}

// The first text holds a closing tag and becomes an HTML view. The second has only a bare angle
// bracket, as in a comparison, and must stay a plain label with the bracket kept.
TEST_P(AppDialogTest, HtmlParagraphsNeedAClosingTag)
{
    AppDialogConfig config;
    config.paragraphs = {QStringLiteral("Read <b>this</b> first"), QStringLiteral("1 < 2 is plain")};
    show(config);
    // Both kinds of view carry the same object name, so they are fetched as plain widgets and the
    // casts tell them apart. The views have to come back in paragraph order for this to hold.
    const auto views = dialog()->findChildren<QWidget *>(QStringLiteral("dialogParagraph"));
    ASSERT_EQ(views.size(), 2);
    auto *html = qobject_cast<app::HtmlContentView *>(views.at(0));
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(html->toPlainText(), QStringLiteral("Read this first"));
    auto *plain = qobject_cast<QLabel *>(views.at(1));
    ASSERT_NE(plain, nullptr);
    // A QLabel starts out with Qt::AutoText, which guesses the format from the text. Fixing it to
    // plain text keeps the label from reading a paragraph as markup that the dialog has already
    // judged to be none.
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    EXPECT_EQ(plain->text(), QStringLiteral("1 < 2 is plain"));
}

TEST_P(AppDialogTest, TitleButtonAndDefaults)
{
    AppDialogConfig config;
    config.title = QStringLiteral("Heads up");
    config.icon = app::infoIcon();
    show(config);
    auto *title = dialog()->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Heads up"));
    // The title's colour is carried by its style sheet, so the accent is looked for in the sheet's
    // text, written the way cssColour() writes it.
    EXPECT_TRUE(title->styleSheet().contains(app::cssColour(app::Skin::current().accent())));
    EXPECT_EQ(title->font().pixelSize(), 26);
    // The config names no button text, so the label falls back to this key. Comparing with
    // translate() keeps the check free of the language in use.
    EXPECT_EQ(dialog()->button()->text(), app::translate(QStringLiteral("popup_dismiss")));
    EXPECT_EQ(dialog()->button()->height(), 50);
    EXPECT_NE(dialog()->findChild<QWidget *>(QStringLiteral("infoIcon")), nullptr);
    // The close icon is opt-in: without showCloseIcon the accessor gives null, so callers must
    // check it before use.
    EXPECT_EQ(dialog()->closeIcon(), nullptr);
    EXPECT_FALSE(dialog()->isProgressVariant());
}

TEST_P(AppDialogTest, CloseIconEscAndBarrierGiveNone)
{
    AppDialogConfig config;
    config.title = QStringLiteral("Close me");
    config.showCloseIcon = true;
    AsyncResult<QVariant> first = show(config);
    ASSERT_NE(dialog()->closeIcon(), nullptr);
    EXPECT_EQ(dialog()->closeIcon()->objectName(), QStringLiteral("dialog_close_button"));
    dialog()->closeIcon()->click();
    ASSERT_TRUE(first.isDone());
    // An invalid QVariant means the dialog was closed without an answer, which a caller can tell
    // from the QVariant(true) of the button.
    EXPECT_FALSE(first.peek()->isValid());

    AsyncResult<QVariant> second = show(config);
    QTest::keyClick(dialog(), Qt::Key_Escape);
    ASSERT_TRUE(second.isDone());
    EXPECT_FALSE(second.peek()->isValid());

    // A dialog that must be answered ignores Esc; Enter presses its button.
    AsyncResult<QVariant> third = show(config, {false});
    // The same config is shown with other options: whether Esc may close the dialog belongs to the
    // layer's options and not to its content.
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_FALSE(third.isDone());
    QTest::keyClick(dialog(), Qt::Key_Return);
    ASSERT_TRUE(third.isDone());
    EXPECT_EQ(*third.peek(), QVariant(true));
}

// Covers the two ways to have no button: hideButton, which keeps the title and texts, and custom
// content, which replaces everything.
TEST_P(AppDialogTest, HiddenButtonAndCustomContent)
{
    AppDialogConfig hidden;
    hidden.title = QStringLiteral("Wait");
    hidden.hideButton = true;
    AsyncResult<QVariant> result = show(hidden, {false});
    EXPECT_EQ(dialog()->button(), nullptr);
    // findChild() also finds invisible widgets, so this shows that the button was never made, not
    // just hidden.
    EXPECT_EQ(dialog()->findChild<QPushButton *>(QStringLiteral("popup_dismiss_button")), nullptr);
    // Only its caller can close it.
    QTest::keyClick(dialog(), Qt::Key_Return);
    EXPECT_FALSE(result.isDone());
    // The value given here becomes the result unchanged, so code that holds the dialog can answer
    // for it with any QVariant.
    app::closeDialogLayer(dialog(), 7);
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(*result.peek(), QVariant(7));
    window->settle();

    AppDialogConfig custom;
    custom.title = QStringLiteral("Not shown");
    custom.paragraphs = {QStringLiteral("Not shown either")};
    // The label is made without a parent. The lookup below can find it only if the dialog has
    // taken it into its own widget tree, which then also owns it.
    auto *own = app::plainLabel(QStringLiteral("Mine"));
    own->setObjectName(QStringLiteral("ownContent"));
    custom.customContent = {own};
    show(custom);
    EXPECT_NE(dialog()->findChild<QLabel *>(QStringLiteral("ownContent")), nullptr);
    EXPECT_EQ(dialog()->findChild<QLabel *>(QStringLiteral("dialogTitle")), nullptr);
    EXPECT_TRUE(shownParagraphs().isEmpty());
    // The button is missing although hideButton was left at its default: custom content has to
    // bring its own way to close.
    EXPECT_EQ(dialog()->button(), nullptr);
}

TEST_P(AppDialogTest, CheckboxRowNeedsAllThreeSettings)
{
    QList<bool> changes;
    AppDialogConfig config;
    // This is a set value that happens to be false, not an absent one. The row depends on whether
    // a value is there, and reset() below is what takes it away.
    config.checkboxValue = false;
    config.checkboxLabel = QStringLiteral("Do not show again");
    config.onCheckboxChanged = [&](bool value) { changes.append(value); };
    show(config);
    auto *row = dialog()->findChild<QWidget *>(QStringLiteral("checkboxRow"));
    ASSERT_NE(row, nullptr);
    // A press on the label toggles as well as one on the box.
    QTest::mouseClick(row->findChild<QLabel *>(QStringLiteral("checkboxRowLabel")), Qt::LeftButton);
    QTest::mouseClick(row->findChild<QCheckBox *>(), Qt::LeftButton);
    // The box starts at false, so the press on the label reports true and the one on the box
    // reports false. A press that toggled twice, or reported nothing, would change this list.
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    app::closeDialogLayer(dialog());
    window->settle();

    // Each pass starts from a full copy and takes away one setting: 0 the value, 1 the label, 2
    // the callback. Any one of them missing is enough to drop the row.
    for (int missing = 0; missing < 3; ++missing) {
        AppDialogConfig partial = config;
        if (missing == 0)
            partial.checkboxValue.reset();
        if (missing == 1)
            partial.checkboxLabel.clear();
        if (missing == 2)
            partial.onCheckboxChanged = nullptr;
        show(partial);
        EXPECT_EQ(dialog()->findChild<QWidget *>(QStringLiteral("checkboxRow")), nullptr) << missing;
        app::closeDialogLayer(dialog());
        window->settle();
    }
}

TEST_P(AppDialogTest, WidthIsLimitedOnlyOnLargeScreens)
{
    // The width is the window's less 80, and a large screen caps it at 400: 1000 gives 920, or 400
    // with the cap, while 420 gives 340, which is under the cap and stays.
    EXPECT_EQ(AppDialog::widthFor(1000, false), 920);
    EXPECT_EQ(AppDialog::widthFor(1000, true), 400);
    EXPECT_EQ(AppDialog::widthFor(420, true), 340);
    // The device context is shared by the whole process, so the flag is set before the dialog
    // opens and put back at the end; otherwise later tests would run as on a large screen.
    app::DeviceContext::current().largeScreen = true;
    // At 900 wide the dialog would take 820 without the cap, so a width of 400 can only come from
    // the large-screen rule.
    window->host->resize(900, 720);
    window->settle();
    show({});
    EXPECT_EQ(dialog()->width(), 400);
    app::DeviceContext::current().largeScreen = false;
}

// The mend: a dialog's buttons close their own layer, never the one on top.
TEST_P(AppDialogTest, ButtonClosesItsOwnLayerNotTheOneAbove)
{
    AppDialogConfig config;
    config.title = QStringLiteral("Below");
    config.showCloseIcon = true;
    AsyncResult<QVariant> below = show(config);
    // The pointer is taken while this dialog is the only layer, so the click further down goes to
    // the lower one whatever lies above it.
    AppDialog *lower = dialog();
    const app::LoadingOverlayController overlay = app::newLoadingOverlayController();
    AsyncResult<QVariant> overlayResult = app::showLoadingOverlay(overlay, window->context(), QStringLiteral("Working"));
    window->settle();
    ASSERT_EQ(window->layers(), 2);

    lower->button()->click();
    ASSERT_TRUE(below.isDone());
    EXPECT_EQ(*below.peek(), QVariant(true));
    EXPECT_FALSE(overlayResult.isDone());
    // The count is read without settling: a closed layer must leave the window's count at once.
    EXPECT_EQ(window->layers(), 1);
    // The count alone doesn't say which layer is left, so the overlay is looked up by name.
    EXPECT_NE(window->find(QStringLiteral("loadingOverlay")), nullptr);
    app::dismissLoadingOverlay(overlay);
    EXPECT_EQ(window->layers(), 0);
}

TEST_P(AppDialogTest, UpgradePromptAnswersShareFromItsSecondButton)
{
    AppDialog *prompt = app::buildUpgradePromptDialog(app::infoIcon(), QColor(Qt::red), QStringLiteral("Plan limit"),
                                                      QStringLiteral("Upgrade to use this location."),
                                                      QStringLiteral("no_such_key_upgrade"));
    AsyncResult<QVariant> result = app::showDialogLayer(window->context(), prompt);
    window->settle();
    // A key without a translation comes back as it is, so the text shows that the prompt uses the
    // key it was given and not the default one.
    EXPECT_EQ(prompt->button()->text(), QStringLiteral("no_such_key_upgrade"));
    EXPECT_EQ(prompt->button()->width(), prompt->body()->content()->width() - 48);
    ASSERT_NE(prompt->closeIcon(), nullptr);
    auto *share = prompt->findChild<QPushButton *>(QStringLiteral("share_and_earn_button"));
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->property(app::kButtonStyleProperty).toString(), QStringLiteral("accent"));
    share->click();
    ASSERT_TRUE(result.isDone());
    // The second button answers with a string instead of true, which lets the caller tell the two
    // buttons apart.
    EXPECT_EQ(*result.peek(), QVariant(QStringLiteral("share")));
}

// The request type knows nothing of widgets. The presenter turns it into the same dialog that the
// other tests build by hand, so the fixture's lookups work on it unchanged.
TEST_P(AppDialogTest, CoreRequestsShowTheKitsDialogs)
{
    app::DialogRequest request;
    request.title = QStringLiteral("Signed out");
    request.titleColour = QStringLiteral("#e53935");
    request.paragraphs = {{QStringLiteral("Sign in again.")}};
    request.dismissible = false;
    AsyncResult<QVariant> result = app::kitDialogPresenter().show(window->context(), request);
    window->settle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(shownParagraphs(), QStringList{QStringLiteral("Sign in again.")});
    // The hex colour arrives in the style sheet as decimal channels: e5 is 229, 39 is 57 and 35 is
    // 53.
    EXPECT_TRUE(dialog()->findChild<QLabel *>(QStringLiteral("dialogTitle"))->styleSheet().contains("229, 57, 53"));
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_FALSE(result.isDone());
    // This is the keypad's Enter; the main Return key is pressed in the test of Esc and the close
    // icon. Both have to reach the button.
    QTest::keyClick(dialog(), Qt::Key_Enter);
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(*result.peek(), QVariant(true));
}

// An HTML paragraph is measured at the width the dialog gives it, not at its own: the dialog still fits its
// whole text (or scrolls it whole) at each window width and after its text changes, the paragraph as tall as
// its text at the width it shows at.
TEST_P(AppDialogTest, HtmlParagraphShowsWholeAtEachWidthAndAfterANewText)
{
    // The table asks for the full width, so its layout depends on the width the view really gets
    // and shows a measurement taken at another one.
    const auto notice = [](int paragraphs) {
        return htmlNotice(QStringLiteral("<h3>Service notice</h3><table border=\"1\" width=\"100%\">"
                                         "<tr><th>Region</th><th>Nodes</th></tr>"
                                         "<tr><td>North</td><td>12 nodes</td></tr></table>"),
                          paragraphs);
    };
    struct Case {
        // The short text stays unscrolled when it grows from 1 to 2 paragraphs, and the long one
        // scrolls throughout, so neither case changes its mode on the way.
        const char *name;
        int paragraphs;
        int paragraphsLater;
        bool scrolls;
    };
    const Case cases[] = {{"short", 1, 2, false}, {"long", 60, 63, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before leaves the window at 440, so each one starts again from the same width.
        window->host->resize(420, 720);
        window->settle();
        AppDialogConfig config;
        config.title = QStringLiteral("Notice");
        config.message = notice(c.paragraphs);
        config.textAlign = Qt::AlignLeft;
        config.checkboxValue = false;
        config.checkboxLabel = QStringLiteral("Do not show again");
        config.onCheckboxChanged = [](bool) {};
        show(config);
        auto *html = dialog()->findChild<app::HtmlContentView *>(QStringLiteral("dialogParagraph"));
        ASSERT_NE(html, nullptr);
        app::ScrollHintView *body = dialog()->body();
        // A new size goes up from the paragraph to the layer one event-loop turn a step.
        const auto settleLayouts = [&] {
            for (int i = 0; i < 4; ++i)
                window->settle();
        };
        const auto expectWhole = [&](const char *when) {
            SCOPED_TRACE(when);
            // By the rule of the window less 80, the widths here are 340, 480 and 360 for windows
            // of 420, 560 and 440.
            EXPECT_EQ(dialog()->width(), AppDialog::widthFor(window->host->width(), false));
            EXPECT_EQ(html->document()->textWidth(), html->viewport()->width());
            // A document's height can be a fraction. Rounding it down would cut off the last row
            // of pixels, so the view takes the next whole number.
            EXPECT_EQ(html->height(), int(std::ceil(html->document()->size().height())));
            EXPECT_EQ(body->scrolls(), c.scrolls);
            EXPECT_EQ(body->content()->height(), body->contentHeightFor(body->content()->width()));
            // A scrolling dialog only has to stay inside the window. One that fits must have a
            // body exactly as tall as its content, with no blank room and nothing cut off.
            if (c.scrolls)
                EXPECT_LE(dialog()->geometry().bottom(), window->host->height());
            else
                EXPECT_EQ(body->height(), body->content()->height()) << "the dialog is as tall as its text";
        };
        expectWhole("shown");
        saveScreenshot(window->host.get(), QStringLiteral("dialog_html_") + QLatin1String(c.name),
                       QString::fromLatin1(GetParam().skinName));
        for (const int width : {560, 440}) {
            window->host->resize(width, 720);
            settleLayouts();
            expectWhole(width == 560 ? "wider window" : "narrower window");
        }
        // The text is replaced in the view itself, with no call to the dialog, so the new height
        // has to travel up through the layouts alone.
        html->setHtml(notice(c.paragraphsLater));
        settleLayouts();
        expectWhole("a longer text");
        app::closeDialogLayer(dialog());
        window->settle();
    }
}

// Whether an HTML paragraph scrolls is decided at the room's very edge, and a long text's height is measured
// again when the room grows past what was known of it: a text that just fits shows whole at the dialog's width,
// one a pixel taller scrolls beside the bar, a long text fills a window taller than the first room, and a new
// fragment after that takes the height it needs.
TEST_P(AppDialogTest, HtmlParagraphScrollsOnlyPastTheRoomAtEachRoom)
{
    const auto notice = [](int paragraphs) { return htmlNotice(QStringLiteral("<h3>Service notice</h3>"), paragraphs); };
    const auto settleLayouts = [&] {
        for (int i = 0; i < 4; ++i)
            window->settle();
    };
    AppDialogConfig config;
    config.title = QStringLiteral("Notice");
    config.message = notice(8);
    config.textAlign = Qt::AlignLeft;
    window->host->resize(420, 1600);
    settleLayouts();
    show(config);
    auto *html = dialog()->findChild<app::HtmlContentView *>(QStringLiteral("dialogParagraph"));
    ASSERT_NE(html, nullptr);
    app::ScrollHintView *body = dialog()->body();
    // The height read below stands for the text's own need only if the text fits; were it
    // scrolling, it would be the height of the room.
    ASSERT_FALSE(body->scrolls());
    // What the window has around the dialog's room: the layer's margins.
    const QMargins around = dialog()->parentWidget()->layout()->contentsMargins();
    // This is all the height the dialog can't use: what the window keeps outside the layer plus
    // the layer's margins. If the layer filled a window of 1600 and had margins of 40 above and
    // below, it would be 80, leaving 1520 for the dialog.
    const int chrome = window->host->height() - dialog()->parentWidget()->height() + around.top() + around.bottom();
    const int needed = dialog()->height();
    const auto expectShown = [&](bool scrolls, int height) {
        EXPECT_EQ(body->scrolls(), scrolls);
        EXPECT_EQ(dialog()->height(), height);
        EXPECT_EQ(html->document()->textWidth(), html->viewport()->width());
        EXPECT_EQ(html->height(), int(std::ceil(html->document()->size().height())));
        EXPECT_EQ(body->content()->height(), body->contentHeightFor(body->content()->width()));
    };

    struct Room {
        const char *name;
        int paragraphs;
        int windowHeight;  // 0: as tall as the 8 paragraphs need, plus `more`
        int more;
        bool scrolls;
    };
    // The order matters, as each room starts from the state the last one left: the tall window
    // comes after the long text was measured in a low one, and the short text replaces a long one.
    const Room rooms[] = {
        {"a text that just fits", 8, 0, 0, false},
        {"one a pixel too tall", 8, 0, -1, true},
        {"a long text", 200, 720, 0, true},
        {"a long text in a taller window", 200, 3200, 0, true},
        {"a short text after it", 2, 3200, 0, false},
        {"a long one again", 200, 3200, 0, true},
    };
    // Tracks what the view shows now, so that a new text is set only when the count changes. Rooms
    // that keep the count test a change of window height alone.
    int paragraphs = 8;
    for (const Room &room : rooms) {
        SCOPED_TRACE(room.name);
        // With a need of 900 and 80 around it, for example, the first window is 980 tall and the
        // second 979, one pixel on either side of the limit.
        const int windowHeight = room.windowHeight > 0 ? room.windowHeight : needed + chrome + room.more;
        window->host->resize(420, windowHeight);
        if (room.paragraphs != paragraphs)
            html->setHtml(notice(paragraphs = room.paragraphs));
        settleLayouts();
        // A scrolling dialog fills the whole room; one that fits takes only the height its content
        // needs at the body's width.
        const int height = room.scrolls ? windowHeight - chrome : body->contentHeightFor(body->width());
        expectShown(room.scrolls, height);
        if (room.windowHeight == 0 && !room.scrolls) {
            EXPECT_EQ(height, needed);
        }
    }
    saveScreenshot(window->host.get(), QStringLiteral("dialog_html_tall_window"), QString::fromLatin1(GetParam().skinName));
}

// One picture per skin of a page frame with a dialog open, for review.
TEST_P(AppDialogTest, ScreenshotOfAPageWithADialog)
{
    // The old window has to go first: the assignment below builds the new one before it destroys
    // what the pointer held, so two would exist for a moment.
    window.reset();
    window = std::make_unique<KitWindow>(QString::fromLatin1(GetParam().appId), [] {
        auto *body = app::plainLabel(QStringLiteral("The page under the dialog"));
        body->setAlignment(Qt::AlignCenter);
        app::PageFrameConfig frame;
        frame.body = body;
        frame.titleText = QStringLiteral("Settings");
        return new app::PageFrame(frame);
    });
    AppDialogConfig config;
    config.icon = app::Skin::current().errorIcon();
    config.title = QStringLiteral("Connection failed");
    config.message = QStringLiteral("The server did not answer in time. Check your network and try again.");
    config.paragraphs = {QStringLiteral("Error code: <b>3000</b> (see the <a href=\"https://example.com\">help page</a>)")};
    config.showCloseIcon = true;
    config.checkboxValue = false;
    config.checkboxLabel = QStringLiteral("Do not show this again");
    config.onCheckboxChanged = [](bool) {};
    show(config);
    window->settle();
    saveScreenshot(window->host.get(), QStringLiteral("page_frame_dialog"), QString::fromLatin1(GetParam().skinName));
    // The bounds catch a dialog that collapsed or ran out of the window, which a saved picture
    // alone would not fail on.
    EXPECT_GT(dialog()->height(), 200);
    EXPECT_LE(dialog()->geometry().bottom(), window->host->height());
}

// The TEST_P bodies above run through this line, once for each entry of kSkinCases, with
// skinCaseName making the name of each run.
INSTANTIATE_TEST_SUITE_P(Skins, AppDialogTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

}  // namespace
}  // namespace mirrow::test
