// The region test's dialogs in the UI kit's look: the refused-region prompt and its three answers, the
// progress overlay with its cancel button, and the "no server" dialog.
#include "kit_fixture.h"

#include <QLabel>

#include "home_test_support.h"
#include "ui/home/views/kit_region_test_presenter.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "vpn/region_test/region_test_presenter.h"

namespace mirrow::test {
namespace {

using app::RegionRefusedChoice;

// Runs the presenter against a live KitWindow, built afresh for each test with the app id of one
// skin. The tests open a dialog through kitRegionTestPresenter(), call settle(), look the dialog
// up by object name, press its real button and then check the answer it reports or the number of
// layers left on the window.
class KitRegionTestPresenterTest : public ::testing::TestWithParam<SkinCase> {
protected:
    void SetUp() override
    {
        window = std::make_unique<KitWindow>(QString::fromLatin1(GetParam().appId));
    }
    void TearDown() override { window.reset(); }
    QString skin() const { return QString::fromLatin1(GetParam().skinName); }

    std::unique_ptr<KitWindow> window;
};

// The four texts all differ, so a dialog that mixed up title, message and main button would fail
// the comparisons below.
const app::RegionRefusedDialog kRefused{QStringLiteral("Not in your plan"),
                                        QStringLiteral("Free users cannot use VIP regions."),
                                        QStringLiteral("Upgrade"), QStringLiteral("Share and earn")};

TEST_P(KitRegionTestPresenterTest, RefusedRegionAnswersWithTheButtonPressed)
{
    struct Case {
        const char *button;
        RegionRefusedChoice choice;
    };
    // Closing the dialog is an answer too: it completes the result with None instead of leaving it
    // pending.
    const Case cases[] = {
        {"popup_dismiss_button", RegionRefusedChoice::Main},
        {"share_and_earn_button", RegionRefusedChoice::Share},
        {"dialog_close_button", RegionRefusedChoice::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // The call returns while the dialog is still open; the result is completed later by the
        // click below.
        AsyncResult<RegionRefusedChoice> choice =
            app::kitRegionTestPresenter().showRegionRefused(window->context(), kRefused);
        window->settle();
        // Exactly one layer means that the dialog opened once and that nothing is left from the
        // round before.
        ASSERT_EQ(window->layers(), 1);
        auto *dialog = window->find<app::AppDialog>(QStringLiteral("upgradePromptDialog"));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), kRefused.title);
        EXPECT_TRUE(dialog->paragraphs().contains(kRefused.message));
        // The three rounds show the same dialog, so the button text and the picture are taken in
        // the first one only.
        if (c.choice == RegionRefusedChoice::Main) {
            EXPECT_EQ(dialog->button()->text(), kRefused.mainButton);
            saveScreenshot(window->host.get(), QStringLiteral("region-refused"), skin());
        }
        auto *button = dialog->findChild<QAbstractButton *>(QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        button->click();
        // This has to be an ASSERT, because the next line dereferences peek(), which needs a
        // finished result.
        ASSERT_TRUE(spinUntil([&] { return choice.isDone(); }));
        EXPECT_EQ(*choice.peek(), c.choice);
        window->settle();
        EXPECT_EQ(window->layers(), 0);
    }
}

TEST_P(KitRegionTestPresenterTest, ProgressOverlayClosesWithTrueOnlyFromItsButton)
{
    // closed() tells the two endings apart: true after the cancel button, false after dismiss().
    auto cancelled = app::kitRegionTestPresenter().showProgress(
        window->context(), QStringLiteral("Finding a server"), QStringLiteral("Cancel"));
    window->settle();
    auto *overlay = window->find<app::AppDialog>(QStringLiteral("loadingOverlay"));
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(overlay->button());
    EXPECT_EQ(overlay->button()->text(), QStringLiteral("Cancel"));
    saveScreenshot(window->host.get(), QStringLiteral("region-test-progress"), skin());
    overlay->button()->click();
    ASSERT_TRUE(spinUntil([&] { return cancelled->closed().isDone(); }));
    EXPECT_TRUE(*cancelled->closed().peek());

    // The second overlay has an empty title and is closed by code, so its result must be false.
    // The layer count of 1 also shows that the cancelled overlay has gone.
    auto finished =
        app::kitRegionTestPresenter().showProgress(window->context(), QString(), QStringLiteral("Cancel"));
    window->settle();
    ASSERT_EQ(window->layers(), 1);
    finished->dismiss();
    ASSERT_TRUE(spinUntil([&] { return finished->closed().isDone(); }));
    EXPECT_FALSE(*finished->closed().peek()) << "closed by the run, not the user";
    window->settle();
    EXPECT_EQ(window->layers(), 0);
    // Dismissing an overlay that is already closed must do no harm.
    finished->dismiss();
}

TEST_P(KitRegionTestPresenterTest, NoServerDialogCarriesTheTitleAndTheErrorPicture)
{
    // No result is kept here, so the layer count at the end is what proves that the button closed
    // the dialog.
    app::kitRegionTestPresenter().showNoServer(window->context(), QStringLiteral("No server in this region"));
    window->settle();
    auto *dialog = window->find<app::AppDialog>(QStringLiteral("appDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("No server in this region"));
    saveScreenshot(window->host.get(), QStringLiteral("region-no-server"), skin());
    ASSERT_TRUE(dialog->button());
    dialog->button()->click();
    window->settle();
    EXPECT_EQ(window->layers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Skins, KitRegionTestPresenterTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

}  // namespace
}  // namespace mirrow::test
