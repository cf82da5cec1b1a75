// Moving between pages as a user does, in the real root view against the fake service: the bottom bar's
// lit tab, back and Esc, Tab's focus mark, app links and the not-found page.
#include "account_manage/account_page_fixture.h"
#include "ui/navigator_root_view.h"

#include <QPointer>
#include <QTest>

#include "core/navigation/app_links.h"
#include "core/router/router.h"
#include "support/run_task.h"
#include "ui/home/home_page.h"
#include "ui/menus/menu_lists.h"
#include "ui/tab_bar/navigation_shell.h"
#include "ui/shell/not_found_page.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/focus_ring.h"
#include "ui/shell/widgets/page_frame.h"

#include <QToolButton>
#include "ui/shell/tree_navigation.h"

namespace mirrow::test {
namespace {

// The helpers read the router's current page and the bar's lit tab separately, so a test can catch
// the two disagreeing.
class NavigationTest : public AccountPageFixture {
protected:
    app::Router *router() const { return root->router(); }
    // The route of the tab the bottom bar lights.
    QString litTab() const
    {
        // The bar numbers its tabs across all menu groups, so the groups are flattened in order
        // before the lookup: with groups of two and one entries, index 2 is the second group's
        // only entry. The result is empty when there is no shell, the bar is hidden or the index
        // is out of range.
        auto *shell = root->findChild<app::NavigationShell *>();
        QStringList routes;
        for (const auto &group : app::bottomNavMenus())
            for (const auto &entry : group)
                routes.append(entry.value("route").toString());
        return shell && shell->bar()->isVisible() ? routes.value(shell->bar()->selectedIndex()) : QString();
    }
    QString shownPage() const { return router()->currentState().name; }
    // Finds the tab by its object name, "navTab_" plus the route, and clicks it once it is
    // visible. The search is repeated on each poll, so a tab built in the meantime is found. A
    // failed assertion here returns from this helper only; the caller's own wait for the page is
    // what ends the test.
    void tapTab(const char *route)
    {
        QAbstractButton *tab = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            tab = root->findChild<QAbstractButton *>(QStringLiteral("navTab_") + QLatin1String(route));
            return tab && tab->isVisible();
        }));
        click(tab);
    }
    // Sends the key where a real keyboard would: to the focused widget if it lies inside the root,
    // otherwise to the root itself. Events are settled before returning, so callers may check the
    // result at once.
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target && root->isAncestorOf(target) ? target : root.get(), key, modifiers);
        settle();
    }
    // Polls until the router's state has exactly this name and returns false if the wait runs out,
    // so callers decide whether that is fatal.
    bool waitForPage(const QString &name)
    {
        return waitUntil([&] { return shownPage() == name; });
    }
};

TEST_F(NavigationTest, TheLitTabNamesThePageShownAndBackReturnsWhereTheUserCameFrom)
{
    startRoot("vesk");
    ASSERT_TRUE(waitForPage("home"));
    EXPECT_EQ(litTab(), "home");

    tapTab("helpMenu");
    ASSERT_TRUE(waitForPage("helpMenu"));
    EXPECT_EQ(litTab(), "helpMenu");
    // Popped through the router and not by a tap on the Home tab, so the bar has to follow a
    // change it did not start.
    router()->pop();
    ASSERT_TRUE(waitForPage("home"));
    EXPECT_EQ(litTab(), "home") << "back from Help shows Home, and Home is lit";

    // Signing in from the account tab closes the sign-in page; the page under it is lit.
    tapTab("accountMenu");
    ASSERT_TRUE(waitForPage("accountMenu"));
    app::OpenRouteOptions go;
    // Resetting the stack removes the account menu from under the sign-in page. That is why the
    // pop below uncovers home and not accountMenu.
    go.resetStack = true;
    app::openRoute("login", app::rootNavigatorKey().currentContext(), go);
    ASSERT_TRUE(waitForPage("login"));
    router()->pop();
    ASSERT_TRUE(waitForPage("home"));
    EXPECT_EQ(litTab(), "home") << "the page uncovered is at its own location";

    // A page pushed over the account menu goes back to it.
    signIn();
    tapTab("accountMenu");
    ASSERT_TRUE(waitForPage("accountMenu"));
    // Opened without resetStack this time, so the account menu stays underneath and the pop
    // returns to it.
    app::openRoute("accountManage", app::rootNavigatorKey().currentContext());
    ASSERT_TRUE(waitForPage("accountManage"));
    router()->pop();
    ASSERT_TRUE(waitForPage("accountMenu"));
    EXPECT_EQ(litTab(), "accountMenu");
    screenshot("navigation-back-to-account-menu", "alias");
}

TEST_F(NavigationTest, EscGoesBackFromAPageButNotPastADialogThatMayNotBeDismissed)
{
    startRoot("vesk");
    ASSERT_TRUE(waitForPage("home"));
    tapTab("helpMenu");
    ASSERT_TRUE(waitForPage("helpMenu"));
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(waitForPage("home")) << "Esc goes back as the back control does";
    pressKey(Qt::Key_Escape);
    // No wait is needed: pressKey has already settled, and the expected outcome is that nothing
    // moves.
    EXPECT_EQ(shownPage(), "home") << "nothing to go back to from the first page";

    tapTab("helpMenu");
    ASSERT_TRUE(waitForPage("helpMenu"));
    struct Case {
        bool dismissible;
        const char *expectedPage;
        bool dialogStays;
    };
    // In both cases the page must stay, because the dialog receives Esc first. They differ in what
    // happens to the dialog: a dismissible one closes, the other remains.
    for (const Case &c : {Case{true, "helpMenu", false}, Case{false, "helpMenu", true}}) {
        app::AppDialogConfig config;
        config.title = QStringLiteral("Hold on");
        app::showAppDialog(router()->currentPage(), config, {c.dismissible, QStringLiteral("escDialog")});
        // Esc pressed before the dialog is up would go to the page and leave it.
        ASSERT_TRUE(waitUntil([&] { return !dialogs().isEmpty(); }));
        pressKey(Qt::Key_Escape);
        EXPECT_EQ(shownPage(), c.expectedPage) << "Esc first answers the dialog, dismissible " << c.dismissible;
        EXPECT_EQ(!dialogs().isEmpty(), c.dialogStays) << "dismissible " << c.dismissible;
        // The dialog that may not be dismissed is still open here. Left alone, it would satisfy
        // the next wait for a dialog before a new one appears.
        closeDialogs();
        settle();
    }
}

TEST_F(NavigationTest, TabMarksTheControlItReachesFromTheFirstPress)
{
    for (const AccountSkin &skin : kAccountSkins) {
        SCOPED_TRACE(skin.name);
        startRoot(skin.appId);
        ASSERT_TRUE(waitForPage("home"));
        auto *ring = root->findChild<app::FocusRing *>();
        ASSERT_NE(ring, nullptr);
        // Qt reports a focus widget only for the active window, so without this the focus checks
        // below could find none.
        root->activateWindow();
        pressKey(Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(qobject_cast<QAbstractScrollArea *>(focused), nullptr)
            << "the first press reaches a control, not a scroll view with no mark: "
            << focused->metaObject()->className();
        EXPECT_EQ(ring->target(), focused);
        ASSERT_TRUE(ring->isVisible());
        // A widget's position counts from its parent, so the corner is mapped into the root's
        // coordinates first: a control at (10, 5) in a panel at (0, 100) becomes (10, 105).
        const QRect control(focused->mapTo(root.get(), QPoint()), focused->size());
        EXPECT_TRUE(ring->geometry().contains(control)) << "the mark goes round the control";
        screenshot("tab-focus-mark", skin.name);

        pressKey(Qt::Key_Tab);
        EXPECT_EQ(ring->target(), QApplication::focusWidget()) << "the mark follows the keyboard";
        click(QApplication::focusWidget());
        EXPECT_FALSE(ring->isVisible()) << "a click hides the mark";
        // The click also activates whichever control Tab had reached, so anything it may have
        // opened is answered and closed before the root goes.
        answerAccountRequired();
        closeDialogs();
        root.reset();
        // Objects released with deleteLater are destroyed now, so nothing of this skin's root
        // lingers into the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A second launch hands over "open/home" while home shows: the home page stays the very one and no pop-up
// comes again.
TEST_F(NavigationTest, AHandedOverLinkToTheShownHomeLeavesItAsItIs)
{
    startRoot("mirrow");
    ASSERT_TRUE(waitForPage("home"));
    // Hides the fixture's settle with a fixed wait. The expected result is that nothing happens,
    // so there is no condition to poll for.
    const auto settle = [] { QTest::qWait(300); };
    // A QPointer turns null when its object is destroyed, which tells the very same page from an
    // identical one built anew.
    const QPointer<app::HomePage> home = root->window()->findChild<app::HomePage *>();
    ASSERT_TRUE(home);
    const QStringList popups = routeNames(true);
    for (int delivery = 0; delivery < 2; ++delivery) {
        app::handleAppLink(app::appRootView().navigation(), QUrl(QStringLiteral("mirrowvpn://open/home")));
        settle();
    }
    // A page already scheduled for deletion would still look alive, so pending deletions are
    // carried out before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(home) << "the home page was built again";
    // Catches a second home page built beside the first, which the pointer alone would not reveal.
    EXPECT_EQ(root->window()->findChildren<app::HomePage *>().size(), 1);
    EXPECT_EQ(routeNames(true), popups);
    EXPECT_EQ(shownPage(), "home");
}

TEST_F(NavigationTest, AppLinksOpenTheirPagesWhateverTheCaseTheParserLeaves)
{
    startRoot("mirrow");
    ASSERT_TRUE(waitForPage("home"));
    struct Case {
        const char *link;
        const char *page;
    };
    // The page name can sit in the host ("//accountMenu"), in the path ("///accountmenu") or in
    // the path after "open". QUrl lowercases the host but keeps the path's case, so
    // "//accountMenu" arrives as "accountmenu" and must still open accountMenu.
    const Case cases[] = {
        {"mirrowvpn://inAppMessage", "inAppMessage"},   {"mirrowvpn:///inAppMessage", "inAppMessage"},
        {"mirrowvpn://accountMenu", "accountMenu"},     {"mirrowvpn:///accountmenu", "accountMenu"},
        {"mirrowvpn://helpMenu", "helpMenu"},           {"mirrowvpn://open/HelpMenu", "helpMenu"},
        {"mirrowvpn://login", "login"},                 {"mirrowvpn:///login", "login"},
        {"mirrowvpn://register", "register"},           {"mirrowvpn:///register", "register"},
        // Still through the allow-list: a page an outside link may not open leaves the app at home.
        {"mirrowvpn://webPage?url=https://example.com", "home"}, {"mirrowvpn://UNBIND", "home"},
    };
    for (const Case &c : cases) {
        // Each case starts from home, so the page left by the previous link cannot satisfy the
        // next one; two neighbouring rows often name the same page.
        router()->go("/");
        ASSERT_TRUE(waitForPage("home"));
        app::handleAppLink(app::appRootView().navigation(), QUrl(QString::fromLatin1(c.link)));
        EXPECT_TRUE(waitUntil([&] { return shownPage() == QLatin1String(c.page); }, std::chrono::seconds(3)))
            << c.link << " shows " << shownPage().toStdString();
        // The page's type is checked as well as its name, so a link that ends on the not-found
        // page fails.
        EXPECT_EQ(qobject_cast<app::NotFoundPage *>(router()->currentPage()), nullptr) << c.link;
    }

    // The account page is tried apart from the table, after signing in, since the links above are
    // opened without that step.
    signIn();
    router()->go("/");
    ASSERT_TRUE(waitForPage("home"));
    app::handleAppLink(app::appRootView().navigation(), QUrl("mirrowvpn://accountManage"));
    EXPECT_TRUE(waitForPage("accountManage"));
}

TEST_F(NavigationTest, TheNotFoundPageIsOnTheKitWithAWayBack)
{
    for (const AccountSkin &skin : kAccountSkins) {
        SCOPED_TRACE(skin.name);
        startRoot(skin.appId);
        ASSERT_TRUE(waitForPage("home"));
        // Help is opened first so that back has somewhere other than home to lead. Otherwise the
        // back control and the return-home button would end on the same page.
        app::openRoute("helpMenu", app::rootNavigatorKey().currentContext());
        ASSERT_TRUE(waitForPage("helpMenu"));
        router()->push("/noSuchPage");
        app::NotFoundPage *page = nullptr;
        // The assignment is intended: each poll stores the cast result, which stays null until the
        // current page is a NotFoundPage, and a non-null value ends the wait.
        ASSERT_TRUE(waitUntil([&] { return (page = qobject_cast<app::NotFoundPage *>(router()->currentPage())); }));
        settle();
        EXPECT_NE(page->findChild<app::PageFrame *>(), nullptr);
        auto *home = page->findChild<QPushButton *>("returnHomeButton");
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(home->property(app::kButtonStyleProperty).toString(), "wide");
        auto *back = page->findChild<QToolButton *>("appBarBack");
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isVisible());
        screenshot("not-found-page", skin.name);
        click(back);
        EXPECT_TRUE(waitForPage("helpMenu")) << "back returns to the page the user came from";
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(NavigationTest, TheHomeBarLeadsToTheInAppMessagesWithoutAConfiguredToolbar)
{
    // Loading without a configuration stands for a toolbar nobody has set up. It runs before the
    // root is started, so the home bar is built from this state.
    runTask(app::loadHomeAppbarActionMenus(std::nullopt));
    startRoot("mirrow");
    ASSERT_TRUE(waitForPage("home"));
    QAbstractButton *entry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        entry = root->findChild<QAbstractButton *>(QStringLiteral("toolbar_inAppMessage"));
        return entry && entry->isVisible();
    }));
    screenshot("home-messages-entry", "product");
    click(entry);
    EXPECT_TRUE(waitForPage("inAppMessage"));
    // The menu lists outlive the root and the fixture, so they are reset to keep this state from
    // reaching later tests.
    app::resetMenuLists();
}

}  // namespace
}  // namespace mirrow::test
