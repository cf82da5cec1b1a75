/*
 * Starts the real root view over a stored session and a fake service, and checks what happens to
 * that session during start. The order within a test matters: the service's answer and the stored
 * record are prepared first, then start() builds and shows the root view, which reads them. After
 * that the tests wait for the service's call log, the user model or the dialog to reach the
 * expected state. They cover a session that is renewed, one that is refused, and a start with none
 * stored.
 */
#include "session_fixture.h"

#include <QAbstractButton>

#include "core/navigation/navigation.h"
#include "core/router/app_navigation.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "platform/platform_registry.h"
#include "routing/routing_fakes.h"
#include "startup/store_wiring.h"
#include "support/fake_page_neighbours.h"
#include "support/fake_shell.h"
#include "ui/root_app.h"
#include "ui/shell/tree_navigation.h"

namespace mirrow::test {
namespace {

// The root view as the program starts it, over a stored session and the fake service.
class RootSessionTest : public SessionTest {
protected:
    void SetUp() override
    {
        // Runs first because it creates the preferences written below, and the navigation reset
        // and the fake links must be in place before any root view is built.
        SessionTest::SetUp();
        app::resetAppNavigation();
        platform::registry().provide<platform::DeepLinks>(deepLinks);
        // The splash's consent was given on an earlier start: only the session's own dialogs show here.
        ASSERT_TRUE(runTask(preferences->prefsSetBool("privacyPolicyAgreed", true)));
    }

    void TearDown() override
    {
        // The root view goes before the base class drops the client and stops the service, so no
        // page or model is left using them. Deletions queued with deleteLater() are carried out
        // here for the same reason.
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::resetAppNavigation();
        SessionTest::TearDown();
    }

    // Writes the record under the key user, the same key storedRecord() reads. It has to be called
    // before start() to count as left over from an earlier run.
    void storeSession()
    {
        runTask(app::secureWrite("user", QString::fromUtf8(QJsonDocument(app::userToJson(signedInUser())).toJson()),
                                 5, secure));
    }

    void start()
    {
        root = std::make_unique<app::RootApp>(
            withShell(pages.rootDependencies(rootSessionDependencies()), shell.dependencies()));
        // The stores are connected before the window is shown, so that they are ready when the
        // first page appears.
        app::connectRootStores(*root);
        root->resize(420, 720);
        root->show();
    }

    // Valid only after start(), as root is null until then.
    app::UserModel *users() const { return root->stores()->read<app::UserModel>(); }

    std::shared_ptr<FakeDeepLinks> deepLinks = std::make_shared<FakeDeepLinks>();
    FakeShell shell;
    FakePageNeighbours pages;
    // Declared last and so destroyed first, ahead of shell and pages, whose dependencies it was
    // built with.
    std::unique_ptr<app::RootApp> root;
};

TEST_F(RootSessionTest, StoredSessionIsRestoredAndCheckedWithTheServiceAtStart)
{
    storeSession();
    start();
    // The root view checks the restored session, and so does the splash road once its host is known.
    ASSERT_TRUE(spinUntil([&] { return service.callCount("/api/v3/user/get") >= 1; }));
    // The check is made with the stored token tok-old. The answer then replaces it, and the wait
    // below ends once the model holds tok-1001.
    EXPECT_EQ(service.calls().back().fields.textOf("token"), "tok-old");
    ASSERT_TRUE(spinUntil([&] { return users()->user() && users()->user()->token == "tok-1001"; }));
    const app::Navigation *navigation = app::navigationOf(root->router()->currentPage());
    ASSERT_NE(navigation, nullptr) << "the root view lends its navigation to its pages";
    app::NavigationSession &session = navigation->dependencies().session;
    EXPECT_TRUE(session.isSignedIn(root->router()->currentPage()));
    // The pages' navigation must see the renewed token too, not the one read from storage at the
    // start.
    EXPECT_EQ(session.secretPlaceholders().value("token").toString(), "tok-1001");
}

TEST_F(RootSessionTest, WithoutAStoredSessionNothingIsAsked)
{
    start();
    // The absence of a call means something only after the stored session has been read and found
    // empty; the 50 ms then leave room for a request that should not come.
    ASSERT_TRUE(spinUntil([&] { return users()->sessionLoaded().isDone(); }));
    QTest::qWait(50);
    EXPECT_EQ(service.callCount("/api/v3/user/get"), 0u);
    EXPECT_FALSE(users()->user());
}

TEST_F(RootSessionTest, SessionTheServiceNoLongerAcceptsEndsWithOneDialog)
{
    // Has to be set before start(), because the restored session is checked as part of the start.
    setScenario([](fake::SessionScenario &s) { s.answer = fake::SessionScenario::Answer::InvalidTokenReason; });
    storeSession();
    start();
    ASSERT_TRUE(spinUntil([&] { return root->findChild<QWidget *>("appDialog") != nullptr; }));
    EXPECT_EQ(root->findChildren<QWidget *>("appDialog").size(), 1);
    auto *button = root->findChild<QAbstractButton *>("popup_dismiss_button");
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(spinUntil([&] { return !users()->invalidSessionDialogShown(); }));
    EXPECT_FALSE(users()->user());
    // The stored record is removed as well as the user in memory; otherwise the next start would
    // restore the refused session. It is waited for separately, since it may go later than the
    // flag.
    EXPECT_TRUE(spinUntil([&] { return !storedRecord().has_value(); }));
    EXPECT_EQ(service.callCount("/api/v3/user/token/delete"), 0u);
}

}  // namespace
}  // namespace mirrow::test
