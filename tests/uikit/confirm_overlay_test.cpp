/*
 * Exercises the confirmation dialog, the loading overlay, the clipboard message and the dialog for
 * a link that did not open, each in a real kit window and once per skin. A test opens something on
 * the window's context, lets the window settle, finds the widgets by object name and drives them
 * with clicks or keys. The outcome is read from the AsyncResult: pending while the dialog is up,
 * true after its confirming button, an invalid QVariant after a cancel or a dismissal. Overlays
 * also go through a controller, which can show once and counts as disposed after it is dismissed.
 */
#include "kit_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/i18n/locale_model.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/clipboard.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/dialogs/link_not_opened.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/widgets/progress_spinner.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::test {
namespace {

using app::ConfirmDialogConfig;

// A new window is built for each test, so the layer counts below start from nothing.
class ConfirmOverlayTest : public ::testing::TestWithParam<SkinCase> {
protected:
    void SetUp() override { window = std::make_unique<KitWindow>(QString::fromLatin1(GetParam().appId)); }
    void TearDown() override { window.reset(); }

    // Looks the dialog up again at each call, so the same expression reaches the second dialog
    // after the first has closed. Do not hold on to the pointer across a close.
    app::ConfirmDialog *confirmDialog() const { return window->find<app::ConfirmDialog>(QStringLiteral("confirmDialog")); }
    // Typed as a plain widget, since some tests only ask whether it is there; the others cast it
    // to AppDialog.
    QWidget *overlay() const { return window->find(QStringLiteral("loadingOverlay")); }

    std::unique_ptr<KitWindow> window;
};

TEST_P(ConfirmOverlayTest, GuardKeepsTheDialogOpenUntilItAllows)
{
    bool allowed = false;
    int asked = 0;
    ConfirmDialogConfig config;
    config.title = QStringLiteral("Delete?");
    config.content = {app::plainLabel(QStringLiteral("This cannot be undone."))};
    // The guard holds both locals by reference, so setting allowed further down changes the answer
    // of the dialog that is already open.
    config.confirmGuard = [&] {
        ++asked;
        return allowed;
    };
    AsyncResult<QVariant> result = app::showConfirmDialog(window->context(), config);
    window->settle();
    QAbstractButton *confirm = confirmDialog()->confirmButton();
    EXPECT_EQ(confirm->objectName(), QStringLiteral("confirm_delete_button"));
    // The guard refuses: it is asked exactly once, the result stays pending and the dialog's layer
    // stays up.
    confirm->click();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(result.isDone());
    EXPECT_EQ(window->layers(), 1);
    allowed = true;
    // Return has to take the same way through the guard as a click, and this time the guard lets
    // it pass.
    QTest::keyClick(confirmDialog(), Qt::Key_Return);
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(*result.peek(), QVariant(true));
}

TEST_P(ConfirmOverlayTest, CancelOnlyWhenAskedFor)
{
    ConfirmDialogConfig config;
    config.title = QStringLiteral("Sure?");
    // A cancel label alone must not bring out the button; showCancel decides that.
    config.cancelLabel = QStringLiteral("No");
    app::showConfirmDialog(window->context(), config);
    window->settle();
    EXPECT_EQ(confirmDialog()->cancelButton(), nullptr);
    EXPECT_EQ(confirmDialog()->findChildren<QPushButton *>().size(), 1);
    // Without a confirmLabel the button falls back to the translated "confirm".
    EXPECT_EQ(confirmDialog()->confirmButton()->text(), app::translate(QStringLiteral("confirm")));
    // The first dialog has to be gone before the next one opens, or the lookup by name could find
    // the old one.
    app::closeDialogLayer(confirmDialog());
    window->settle();

    // The same config goes on, so the "No" that was ignored above now appears on the button.
    config.showCancel = true;
    config.confirmLabel = QStringLiteral("Yes");
    AsyncResult<QVariant> result = app::showConfirmDialog(window->context(), config);
    window->settle();
    ASSERT_NE(confirmDialog()->cancelButton(), nullptr);
    EXPECT_EQ(confirmDialog()->cancelButton()->text(), QStringLiteral("No"));
    EXPECT_EQ(confirmDialog()->confirmButton()->text(), QStringLiteral("Yes"));
    // Confirm comes first.
    EXPECT_LT(confirmDialog()->confirmButton()->x(), confirmDialog()->cancelButton()->x());
    saveScreenshot(window->host.get(), QStringLiteral("confirm_dialog"), QString::fromLatin1(GetParam().skinName));
    confirmDialog()->cancelButton()->click();
    ASSERT_TRUE(result.isDone());
    // A cancel completes the result too, but with an invalid QVariant, which is how a caller tells
    // it from true.
    EXPECT_FALSE(result.peek()->isValid());
}

TEST_P(ConfirmOverlayTest, OverlayShowsOnceAndCannotBeDismissedByTheUser)
{
    // The handle is const, yet its answers change as the overlay is shown and dismissed.
    const app::LoadingOverlayController controller = app::newLoadingOverlayController();
    EXPECT_TRUE(controller.canShow());
    AsyncResult<QVariant> first = app::showLoadingOverlay(controller, window->context(), QStringLiteral("Finding a server"));
    window->settle();
    EXPECT_FALSE(controller.canShow());
    // The cast gives null for a missing overlay and for a widget of another type, so the assertion
    // below covers both.
    auto *shown = qobject_cast<app::AppDialog *>(overlay());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isProgressVariant());
    EXPECT_NE(shown->findChild<app::ProgressSpinner *>(), nullptr);
    // No button label was passed, so the overlay has no button for the user to close it with.
    EXPECT_EQ(shown->button(), nullptr);
    EXPECT_EQ(shown->findChild<QLabel *>(QStringLiteral("dialogParagraph"))->text(), QStringLiteral("Finding a server"));
    EXPECT_TRUE(shown->findChild<QLabel *>(QStringLiteral("dialogParagraph"))->styleSheet().contains("white"));

    // A second show on a controller already in use completes at once with an invalid value and
    // adds no layer.
    AsyncResult<QVariant> second = app::showLoadingOverlay(controller, window->context());
    ASSERT_TRUE(second.isDone());
    EXPECT_FALSE(second.peek()->isValid());
    window->settle();
    EXPECT_EQ(window->layers(), 1);

    saveScreenshot(window->host.get(), QStringLiteral("loading_overlay"), QString::fromLatin1(GetParam().skinName));
    // Escape must leave the overlay up; its result stays pending until the controller dismisses
    // it.
    QTest::keyClick(shown, Qt::Key_Escape);
    EXPECT_FALSE(first.isDone());
    app::dismissLoadingOverlay(controller);
    // The result is complete as soon as the dismissal returns, while the layer is counted only
    // after settling.
    ASSERT_TRUE(first.isDone());
    EXPECT_FALSE(first.peek()->isValid());
    EXPECT_TRUE(controller.disposed());
    window->settle();
    EXPECT_EQ(window->layers(), 0);
    // Once more does nothing and raises nothing.
    app::dismissLoadingOverlay(controller);
}

TEST_P(ConfirmOverlayTest, DismissedBeforeShowingNeverShows)
{
    const app::LoadingOverlayController controller = app::newLoadingOverlayController();
    // Work can end before its overlay was shown. Dismissing first uses the controller up, so a
    // late show cannot leave an overlay that nobody closes.
    app::dismissLoadingOverlay(controller);
    EXPECT_FALSE(controller.canShow());
    EXPECT_TRUE(controller.disposed());
    AsyncResult<QVariant> result = app::showLoadingOverlay(controller, window->context());
    ASSERT_TRUE(result.isDone());
    // Settling first gives an overlay that was merely delayed the chance to appear and fail the
    // checks.
    window->settle();
    EXPECT_EQ(window->layers(), 0);
    EXPECT_EQ(overlay(), nullptr);
}

TEST_P(ConfirmOverlayTest, DismissedUnderAnotherDialogLeavesThatDialog)
{
    const app::LoadingOverlayController controller = app::newLoadingOverlayController();
    // The overlay opens first and so lies underneath. Its dismissal has to remove its own layer
    // and not the topmost one: two layers become one, and the question stays pending.
    AsyncResult<QVariant> shown = app::showLoadingOverlay(controller, window->context(), QStringLiteral("Paying"));
    app::AppDialogConfig question;
    question.title = QStringLiteral("Still there?");
    AsyncResult<QVariant> above = app::showAppDialog(window->context(), question);
    window->settle();
    ASSERT_EQ(window->layers(), 2);

    app::dismissLoadingOverlay(controller);
    window->settle();
    EXPECT_TRUE(shown.isDone());
    EXPECT_FALSE(above.isDone());
    EXPECT_EQ(window->layers(), 1);
    auto *dialog = window->find<app::AppDialog>(QStringLiteral("appDialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->button()->click();
    ASSERT_TRUE(above.isDone());
    EXPECT_EQ(*above.peek(), QVariant(true));
    EXPECT_EQ(window->layers(), 0);
}

TEST_P(ConfirmOverlayTest, OverlayButtonClosesItWithTrue)
{
    const app::LoadingOverlayController controller = app::newLoadingOverlayController();
    // The extra label gives the overlay a button. Pressing it yields true, so a caller can tell
    // the user's stop from a dismissal, which yields an invalid value.
    AsyncResult<QVariant> result = app::showLoadingOverlay(controller, window->context(), QStringLiteral("Waiting"),
                                                           QStringLiteral("Stop"));
    window->settle();
    auto *shown = qobject_cast<app::AppDialog *>(overlay());
    ASSERT_NE(shown->button(), nullptr);
    EXPECT_EQ(shown->button()->text(), QStringLiteral("Stop"));
    shown->button()->click();
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(*result.peek(), QVariant(true));
    EXPECT_TRUE(controller.disposed());
    // The button has already disposed of the controller; the owner may still dismiss it when its
    // work ends.
    app::dismissLoadingOverlay(controller);
}

TEST_P(ConfirmOverlayTest, OverlayWithoutAWindowCompletesAtOnce)
{
    const app::LoadingOverlayController controller = app::newLoadingOverlayController();
    // This widget belongs to no kit window, so there is nowhere to put an overlay. The result must
    // still complete, or a caller awaiting it would hang.
    QWidget outside;
    AsyncResult<QVariant> result = app::showLoadingOverlay(controller, &outside);
    EXPECT_TRUE(result.isDone());
    app::dismissLoadingOverlay(controller);
    EXPECT_TRUE(controller.disposed());
}

TEST_P(ConfirmOverlayTest, CopyPutsTheTextOnTheClipboardAndSaysSo)
{
    runTask(app::copyToClipboard(window->context(), QStringLiteral("ABC-123"), QStringLiteral("Code")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ABC-123"));
    auto *bar = window->find<QLabel>(QStringLiteral("messageBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), app::translate(QStringLiteral("clipboard_copied"), std::nullopt, {{"text", "Code"}}));
    // The comparison above translates on both sides and would pass even if the text lost its
    // placeholder; this one makes sure the label is really in it.
    EXPECT_TRUE(bar->text().contains(QStringLiteral("Code")));
    // It goes by itself after 4 s.
    EXPECT_EQ(bar->property("durationMs").toInt(), 4000);
    // Clears the bar without waiting out its time. deleteLater only posts an event, so the
    // deferred deletions are sent by hand; otherwise the last lookup could find this old bar.
    bar->deleteLater();
    window->settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A screen that is gone gets no message.
    auto *gone = new QWidget(window->host.get());
    gone->hide();
    runTask(app::copyToClipboard(gone, QStringLiteral("x")));
    EXPECT_EQ(window->find(QStringLiteral("messageBar")), nullptr);
}

// A link that no program opened: the user reads so, sees the whole address in a field to select, and the
// button copies it.
TEST_P(ConfirmOverlayTest, ALinkThatDidNotOpenShowsItsAddressToCopy)
{
    const QString address = QStringLiteral("https://pay.service.test/checkout/very/long/path/to/the/order?order=8812&method=card");
    app::tellLinkNotOpened(window->context(), address);
    window->settle();
    auto *dialog = window->find<app::AppDialog>(QStringLiteral("appDialog"));
    ASSERT_NE(dialog, nullptr);
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("linkNotOpenedAddress"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), address);
    EXPECT_TRUE(field->isReadOnly());
    // QLineEdit::setText leaves the cursor at the end, which scrolls a long address to its tail,
    // so the dialog has to move it back to 0.
    EXPECT_EQ(field->cursorPosition(), 0) << "the address's site is in view";
    EXPECT_TRUE(field->isVisible());
    QStringList texts;
    for (auto *label : dialog->findChildren<QLabel *>())
        if (label->isVisible())
            texts << label->text();
    EXPECT_TRUE(texts.contains(app::translate(QStringLiteral("link_not_opened_title")))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(app::translate(QStringLiteral("link_not_opened_msg"))));
    EXPECT_EQ(dialog->button()->text(), app::translate(QStringLiteral("link_not_opened_copy")));
    saveScreenshot(window->host.get(), QStringLiteral("link_not_opened"), QString::fromLatin1(GetParam().skinName));

    // Emptied first, so that only the button's click can account for the address found afterwards.
    QGuiApplication::clipboard()->clear();
    dialog->button()->click();
    window->settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_EQ(window->find<app::AppDialog>(QStringLiteral("appDialog")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Skins, ConfirmOverlayTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

}  // namespace
}  // namespace mirrow::test
