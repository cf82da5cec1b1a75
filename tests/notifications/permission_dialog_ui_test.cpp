// The dialog that says notifications are off, as a user sees it in both skins, and when the start shows it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

#include "core/i18n/locale_model.h"
#include "platform/platform_registry.h"
#include "support/fake_notifications.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "ui/notifications/permission_dialog.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"

using namespace mirrow;
using namespace std::chrono_literals;

namespace mirrow::test {
namespace {

// Finds the dialog by scanning the application's top-level windows, since the calls under test
// give back only a task and no pointer to the box. Null means no message box is showing. Hidden
// boxes are skipped, so one that has been closed but not yet deleted already counts as gone.
QMessageBox *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// Call this while the box is on screen: a label inside a hidden window is not visible either, so
// the list would come back empty.
QStringList labelTexts(const QWidget *box)
{
    QStringList texts;
    for (const QLabel *label : box->findChildren<QLabel *>())
        if (label->isVisible() && !label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

class PermissionDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test and the registry share this one fake, so changing its permission field later
        // changes what the check is told.
        platform::registry().provide<platform::LocalNotifications>(notifications);
        host = std::make_unique<QWidget>();
        host->resize(420, 720);
    }
    void TearDown() override
    {
        // The host goes first, so that it and its child widgets are destroyed while the skin they
        // were shown with is still current.
        host.reset();
        app::setCurrentSkin(nullptr);
    }
    // Runs `task` to its end in the background and says when it ended.
    std::shared_ptr<bool> track(QCoro::Task<> task)
    {
        // The flag is shared by the caller and the coroutine, so it stays valid whichever of them
        // lives longer.
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing on purpose. Parameters are copied into the coroutine frame,
        // while captures would live in the lambda object, which is gone once this function returns
        // and the task is still suspended.
        auto wrapper = [](QCoro::Task<> inner, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(inner);
            *flag = true;
        };
        // QCoro tasks start at once, so the call under test has already run to its first
        // suspension here.
        running.push_back(wrapper(std::move(task), done));
        return done;
    }

    FakePlatform platform;
    std::shared_ptr<FakeLocalNotifications> notifications = std::make_shared<FakeLocalNotifications>();
    std::unique_ptr<QWidget> host;
    std::vector<QCoro::Task<>> running;
};

// In each skin: the translated title and text, one button that closes it, and the wait ends with it.
TEST_F(PermissionDialogTest, ShowsTheTranslatedTextsAndClosesWithItsOneButton)
{
    for (const char *appId : {"mirrow", "vesk"}) {
        SCOPED_TRACE(appId);
        app::setCurrentSkin(app::createSkin(QString::fromLatin1(appId)));
        app::applyTheme(host.get());
        host->show();
        const auto closed = track(app::showNotificationPermissionDialog(host.get()));
        QMessageBox *box = nullptr;
        // The box may only appear after the event loop has turned, so the test spins until it is
        // found and keeps the pointer in the same step.
        ASSERT_TRUE(spinUntil([&] { return (box = openDialog()) != nullptr; }));
        const QStringList texts = labelTexts(box);
        EXPECT_TRUE(texts.contains(app::translate("notification_permission_dialog_title"))) << texts.join("|").toStdString();
        EXPECT_TRUE(texts.contains(app::translate("notification_permission_dialog_text"))) << texts.join("|").toStdString();
        // Guards the two checks above: if translate handed back the bare key, both sides would
        // match and they would still pass.
        EXPECT_NE(app::translate("notification_permission_dialog_text"), "notification_permission_dialog_text")
            << "the text is in the translation tables";
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->buttons()[0]->text(), app::translate("cancel"));
        saveScreenshot(box, QStringLiteral("notification_permission_dialog_%1").arg(QString::fromLatin1(appId)));
        EXPECT_FALSE(*closed);
        box->buttons()[0]->click();
        // Both conditions matter: a box still visible from the first skin would be picked up by
        // openDialog() in the next round.
        EXPECT_TRUE(spinUntil([&] { return *closed && !openDialog(); }));
        host->hide();
    }
}

// The start's check shows the dialog only when the service answers that notifications are off and the
// screen is still there; otherwise it ends at once.
TEST_F(PermissionDialogTest, TheCheckShowsItOnlyWhenTheServiceSaysOff)
{
    host->show();
    const struct {
        const char *name;
        // Three states: true is on, false is off, and an empty optional is a service that gave no
        // answer, which must not be taken for off.
        std::optional<bool> permission;
        bool screenGone;
        bool shown;
    } cases[] = {
        {"on", true, false, false},
        {"no answer", std::nullopt, false, false},
        {"off", false, false, true},
        {"off, screen gone", false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        notifications->permission = c.permission;
        auto screen = std::make_unique<QWidget>(host.get());
        // The QPointer turns null when the screen is deleted, so the "screen gone" row passes a
        // null context to the check instead of a dangling pointer.
        QPointer<QWidget> context = screen.get();
        if (c.screenGone)
            screen.reset();
        const auto ended = track(app::checkNotificationPermissionAtSplash(context.data()));
        if (!c.shown) {
            EXPECT_TRUE(spinUntil([&] { return *ended; }));
            EXPECT_EQ(openDialog(), nullptr);
            continue;
        }
        QMessageBox *box = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (box = openDialog()) != nullptr; }));
        // The condition is never true, so this runs the event loop for the full 50 ms and gives a
        // check that fails to wait the time to end and be caught by the next line.
        spinUntil([] { return false; }, 50ms);
        EXPECT_FALSE(*ended) << "the check waits for the dialog";
        // Closes the box without its button, so the wait has to end for a plain dismissal too.
        box->reject();
        EXPECT_TRUE(spinUntil([&] { return *ended; }));
    }
    // Closing the screen under the dialog also ends the wait.
    notifications->permission = false;
    // The screen has both a parent and a unique_ptr. Deleting it through the pointer takes it out
    // of the host's children, so it is not deleted twice.
    auto screen = std::make_unique<QWidget>(host.get());
    const auto ended = track(app::checkNotificationPermissionAtSplash(screen.get()));
    ASSERT_TRUE(spinUntil([&] { return openDialog() != nullptr; }));
    screen.reset();
    EXPECT_TRUE(spinUntil([&] { return *ended; }));
}

}  // namespace
}  // namespace mirrow::test
