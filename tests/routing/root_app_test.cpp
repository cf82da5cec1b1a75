/*
 * Builds a whole RootApp on fake platform, shell and page neighbours and checks what its parts do
 * together: first page, shared stores, session redirects, screen reporting and app links. SetUp
 * registers the deep links and preferences before start() creates the root, so a test can still
 * change them in between. start() connects the stores and then shows the window. Tests that
 * navigate set app::appInitialized() first, and TearDown destroys the root before it resets the
 * navigation.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "api/access/access_model.h"
#include "api/session/user_model.h"
#include "core/analytics/analytics_service.h"
#include "core/i18n/locale_model.h"
#include "core/prefs/preferences_store.h"
#include "core/router/app_navigation.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
#include "platform/platform_registry.h"
#include "observability/observability_fakes.h"
#include "startup/session_wiring.h"
#include "startup/store_wiring.h"
#include "routing_fakes.h"
#include "store/store_model.h"
#include "support/fake_page_neighbours.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "ui/navigator_root_view.h"
#include "ui/root_app.h"
#include "ui/shell/not_found_page.h"
#include "vpn/nodes/nodes_store.h"
#include "support/fake_shell.h"

using namespace mirrow;

namespace {

class RootAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The navigation state is reached through free functions and outlives a single test, so it
        // is cleared both here and in TearDown.
        app::resetAppNavigation();
        platform::registry().provide<platform::DeepLinks>(deepLinks);
        app::ServiceLocator::instance().registerSingleton<app::PreferencesStore>(preferences);
    }
    void TearDown() override
    {
        root.reset();
        // Objects released with deleteLater are freed only when their event is handled. Flushing
        // these events here destroys them while the fakes they may use still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::resetAppNavigation();
    }
    void start()
    {
        root = std::make_unique<app::RootApp>(test::withShell(pages.rootDependencies(), shell.dependencies()));
        // Runs before show(), so the stores are connected by the time the first page becomes
        // visible.
        app::connectRootStores(*root);
        root->resize(420, 720);
        root->show();
    }

    test::FakePlatform platform;
    // Shared with the platform registry, which lets a test set the initial link and count the
    // listeners on the very object the root uses.
    std::shared_ptr<test::FakeDeepLinks> deepLinks = std::make_shared<test::FakeDeepLinks>();
    std::shared_ptr<app::PreferencesStore> preferences = std::make_shared<app::PreferencesStore>();
    test::FakeShell shell;
    test::FakePageNeighbours pages;
    // Created by start() and not by SetUp, so a test can prepare links or analytics before the
    // root exists.
    std::unique_ptr<app::RootApp> root;
};

TEST_F(RootAppTest, StartsOnTheSplashAndLendsTheSharedStoresToEveryPage)
{
    start();
    app::Router *router = root->router();
    ASSERT_EQ(app::appRootView().router(), router);
    QWidget *page = router->currentPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "loadingPage");
    EXPECT_EQ(router->currentFullPath(), "/init");
    EXPECT_TRUE(page->isVisible());

    EXPECT_EQ(app::readStore<app::LocaleModel>(page), &app::LocaleModel::instance());
    auto *users = app::readStore<app::UserModel>(page);
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(app::readStore<app::UserModel>(page), users) << "one model for the whole tree";
    EXPECT_NE(app::readStore<app::NodesStore>(page), nullptr);
    EXPECT_NE(app::readStore<app::StoreModel>(page), nullptr);
    EXPECT_NE(app::readStore<app::AccessModel>(page), nullptr);
    // A widget outside the root's tree gets null, so readStore depends on where the widget sits
    // and has no global fallback.
    QWidget outside;
    EXPECT_EQ(app::readStore<app::UserModel>(&outside), nullptr);

    // The value is written some time after the start. The wait asks only whether it exists,
    // because a stored false and a missing entry are different answers.
    ASSERT_TRUE(test::spinUntil([&] { return preferences->prefsGetBool("lastInterstitialAdOpened").has_value(); }));
    EXPECT_EQ(preferences->prefsGetBool("lastInterstitialAdOpened"), false);
}

TEST_F(RootAppTest, PagesThatAreNotBuiltYetShowTheNotFoundPage)
{
    start();
    app::appInitialized().set();
    app::Router *router = root->router();
    router->go("/routingMode");
    EXPECT_NE(qobject_cast<app::NotFoundPage *>(router->currentPage()), nullptr);
    // The path stays as requested: NotFoundPage fills the place of the page and no redirect takes
    // place.
    EXPECT_EQ(router->currentFullPath(), "/routingMode");
}

TEST_F(RootAppTest, TheSessionOfTheTreeKeepsSignedInUsersOffTheSignInPages)
{
    start();
    app::appInitialized().set();
    app::User user;
    user.data = {{"status", "fail"}, {"reason", "not time"}};
    user.token = "tok";
    user.uid = "9";
    user.name = "bob";
    app::readStore<app::UserModel>(root.get())->setSession(user);
    // The uid is "9", so the user counts as signed in and is sent to /account; the query of the
    // refused address is dropped.
    root->router()->go("/register?type=pass_set");
    EXPECT_EQ(root->router()->currentFullPath(), "/account");

    // Only the uid changes. With "0" the same token no longer counts as a sign-in, and /register
    // opens.
    user.uid = "0";
    app::readStore<app::UserModel>(root.get())->setSession(user);
    root->router()->go("/register");
    EXPECT_EQ(root->router()->currentFullPath(), "/register");
}

TEST_F(RootAppTest, NamedPagesAreReportedAsScreensOnBothNavigatorsButPopupsAreNot)
{
    // Analytics is made ready and registered before start(), so the root finds the service when it
    // is built.
    test::runTask(app::initAnalyticsPlatform());
    app::ServiceLocator::instance().registerSingleton<app::AnalyticsService>(std::make_shared<app::AnalyticsService>());
    auto client = test::recordingAnalytics();
    ASSERT_NE(client, nullptr);
    start();
    app::appInitialized().set();
    app::Router *router = root->router();
    router->go("/faq");
    // Drops what the start and the move to faq recorded, so the list below holds only the screens
    // reported from here on.
    client->events.clear();

    router->pushNamed("store");
    auto *content = new QLabel("popup");
    router->showPopup(content);
    router->pop();  // the popup: the page below is not a new screen
    router->pop();  // the store page: the page below is
    QStringList screens;
    for (const auto &event : client->events)
        if (event.name == "screen_view")
            screens.append(event.parameters.value("screen_name").toString());
    // Push, popup and two pops give two screens: store when it opens and faq when it is uncovered.
    // The popup adds none, neither on opening nor on closing.
    EXPECT_EQ(screens, (QStringList{"store", "faq"}));
}

TEST_F(RootAppTest, ListensForAppLinksFromTheStartAndStopsWithTheRoot)
{
    // Must be set before start(), since the expected value is read right after it with no wait.
    deepLinks->initial = QUrl("mirrowvpn://open/store?type=vip");
    start();
    EXPECT_EQ(app::initialAppLink(), QUrl("mirrowvpn://open/store?type=vip"));
    EXPECT_EQ(deepLinks->listeners.size(), 1);
    // Destroying the root has to remove its listener; the reset in TearDown then finds an empty
    // pointer.
    root.reset();
    EXPECT_TRUE(deepLinks->listeners.isEmpty());
}

}  // namespace
