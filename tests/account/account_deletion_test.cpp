// Account deletion as the program runs it: the typed confirmation, the request and what it clears.
#include "account_fixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "api/access/access_model.h"
#include "api/api_client.h"
#include "api/account/account_deletion.h"
#include "api/account/deletion_ui.h"
#include "content_endpoints.h"
#include "support/screenshots.h"
#include "core/i18n/locale_model.h"

namespace mirrow::test {
namespace {

TEST(DeletionConfirmDialog, OnlyTheTypedWordLetsTheUserGoOn)
{
    std::unique_ptr<app::DeletionConfirmDialog> dialog(app::buildDeletionConfirmDialog());
    dialog->resize(360, 300);
    dialog->show();
    // Created before the first press, so it records every finished signal together with its
    // argument.
    QSignalSpy finished(dialog.get(), &app::DeletionConfirmDialog::finished);
    // isHidden() tells whether the label itself was hidden, whatever the state of the widgets
    // around it.
    EXPECT_TRUE(dialog->mismatchLabel()->isHidden()) << "an empty field shows no mismatch";

    dialog->field()->setText(QStringLiteral("nope"));
    EXPECT_FALSE(dialog->mismatchLabel()->isHidden());
    EXPECT_TRUE(dialog->confirmButton()->styleSheet().contains("#9E9E9E"));
    dialog->confirmButton()->click();
    EXPECT_EQ(finished.count(), 0) << "a press while the text does not match does nothing";
    saveScreenshot(dialog.get(), QStringLiteral("deletion_confirm_mismatch"));

    const QString word = app::translate(QStringLiteral("confirm_delete_account"));
    // Spaces around the word and capital letters must not matter. The word comes from the
    // translations, so the test holds for any language in use.
    dialog->field()->setText(QStringLiteral("  ") + word.toUpper() + QStringLiteral(" "));
    EXPECT_TRUE(dialog->matched());
    EXPECT_TRUE(dialog->mismatchLabel()->isHidden());
    EXPECT_TRUE(dialog->confirmButton()->styleSheet().contains("#F44336"));
    saveScreenshot(dialog.get(), QStringLiteral("deletion_confirm_matched"));
    dialog->confirmButton()->click();
    ASSERT_EQ(finished.count(), 1);
    // The argument of the signal is the user's answer: true from the confirm button, false from
    // the cancel button.
    EXPECT_TRUE(finished.at(0).at(0).toBool());

    dialog->cancelButton()->click();
    ASSERT_EQ(finished.count(), 2);
    EXPECT_FALSE(finished.at(1).at(0).toBool());
}

// Adds the content endpoints, which record deletions, to the running app of the base class, with
// helpers for the device's secure storage.
class AccountDeletionTest : public RootAccountTest {
protected:
    void SetUp() override
    {
        // The endpoints are added first, so they are in place for whatever the set-up of the base
        // class starts.
        fake::addContentEndpoints(service, content);
        RootAccountTest::SetUp();
    }

    void storeKept(const char *key) { runTask(app::secureWrite(key, QStringLiteral("kept"), 5, secure)); }
    // Asks only whether a value exists under the key, not what it is.
    bool stored(const char *key) { return runTask(app::secureRead(key, 5, secure)).has_value(); }

    // Tests set the service's answer through edit() and read back from scenario() which accounts
    // it deleted.
    std::shared_ptr<fake::ContentEndpointState> content = std::make_shared<fake::ContentEndpointState>();
};

TEST_F(AccountDeletionTest, ConfirmedDeletionClearsWhatTheDeviceKeptEvenWithoutAConfirmedHost)
{
    startWithStoredSession();
    app::UserModel *users = store<app::UserModel>();
    ASSERT_TRUE(spinUntil([&] { return users->isSignedIn(); }));
    // The start's own status refresh settles first: its answer would install the session again.
    ASSERT_TRUE(spinUntil([&] {
        // Looked up again on every turn, since the api may not be there yet when the wait begins.
        const auto api = users->services().api;
        return api && !api->marks().isInFlight(QStringLiteral("user_status"));
    }));
    // These keys are written first, so that their absence at the end means removal and not that
    // they never existed.
    for (const char *key : {"username", "password", "lastOid"})
        storeKept(key);
    // One access is put in directly, so the empty list at the end is a real change.
    store<app::AccessModel>()->setAccesses(QJsonObject(), {app::Access{}}, {});
    app::HostRegistry::instance().setHostConfirmed(false);
    neighbours.tunnelUp = true;

    QStringList events;
    runTask(app::deleteAccountAndClear(
        *users, [&](std::exception_ptr) { events.append("error"); }, [&](bool) { events.append("success"); }));

    EXPECT_EQ(events, QStringList{"success"});
    EXPECT_EQ(content->scenario().deletedUids, std::vector<std::string>{"1001"});
    EXPECT_FALSE(users->user()) << "the local session goes";
    // Runs over the app's own list of keys, so a key added there is checked here without a change
    // to the test.
    for (const char *key : app::kDeletionSecureKeys)
        EXPECT_FALSE(stored(key)) << key;
    // Checked without waiting: the tunnel must already be off when the deletion task ends.
    EXPECT_EQ(neighbours.turnOffs, 1);
    EXPECT_TRUE(store<app::AccessModel>()->enabledAccesses().isEmpty());
}

TEST_F(AccountDeletionTest, RefusedDeletionShowsTheErrorDialogAndKeepsEverything)
{
    editAccount([](fake::AccountScenario &) {});
    // The service now refuses the deletion with this message, while the sign-in keeps working.
    content->edit([](fake::ContentScenario &s) { s.deletionError = "deletion unavailable"; });
    startWithStoredSession();
    app::UserModel *users = store<app::UserModel>();
    ASSERT_TRUE(spinUntil([&] { return users->isSignedIn(); }));
    storeKept("username");

    // The page that the app really shows serves as the parent for the overlay and the error
    // dialog.
    QWidget *page = app::rootNavigatorKey().currentContext();
    ASSERT_NE(page, nullptr);
    // No word is typed here; this call goes straight to the request and shows its result.
    runTask(app::runAccountDeletion(page, users));

    // The overlay may be removed a little after the task has ended, so the test keeps the event
    // loop running until it is gone.
    EXPECT_TRUE(spinUntil([&] { return root->findChild<QWidget *>("loadingOverlay") == nullptr; }))
        << "the overlay goes when the deletion fails";
    const QString title = app::translate(QStringLiteral("acc_deletion_error_title"));
    // More than one label can carry this object name, so both the text and the visibility decide
    // which dialog is meant.
    EXPECT_TRUE(spinUntil([&] {
        for (QLabel *label : root->findChildren<QLabel *>("dialogTitle"))
            if (label->text() == title && label->isVisible())
                return true;
        return false;
    }));
    saveScreenshot(root.get(), QStringLiteral("deletion_error_dialog"));
    EXPECT_TRUE(users->isSignedIn());
    EXPECT_TRUE(stored("user"));
    EXPECT_TRUE(stored("username"));
    // The service recorded no deletion, so the session and the stored keys above still belong to
    // an existing account.
    EXPECT_TRUE(content->scenario().deletedUids.empty());
}

}  // namespace
}  // namespace mirrow::test
