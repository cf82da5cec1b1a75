/*
 * Drives app::openRoute and its helpers against a live router, then reads the effects back from
 * the page stack, the launched addresses, the logged events and the open dialog. SetUp ends by
 * going to "/", so a test starts with home as the only page. Calls pass a page of the router as
 * context, and that widget decides which router and which navigation neighbours act. Pushes are
 * read straight after the call, while browser launches, closing dialogs and confirmed actions are
 * awaited with test::spinUntil.
 */
#include "router_fixture.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/i18n/locale_model.h"
#include "core/navigation/navigation.h"
#include "core/navigation/route_actions.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "support/open_dialogs.h"
#include "ui/home/views/kit_region_test_presenter.h"
#include "ui/shell/tree_navigation.h"
#include "vpn/region_test/region_test_presenter.h"

using namespace mirrow;

namespace {

class OpenRouteTest : public test::RouterFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because router is used two lines further down and has to
        // exist by then.
        RouterFixture::SetUp();
        initialize();
        router->go("/");
    }
    // Asks the router afresh on every call, since a push, replace or reset changes the current
    // page and a pointer kept from before could belong to a closed one.
    QWidget *context() const { return router->currentPage(); }
    // Reads whichever dialog popup() returns at the moment of the call, so the result has to be
    // fetched again once another dialog is open.
    QStringList paragraphs() const
    {
        return test::dialogParagraphTexts(popup());
    }
};

TEST_F(OpenRouteTest, SpellingsAndAliasesOpenThePageWithTheAliasParameters)
{
    // No parameters are passed here, so type and initialTab can only come from the alias. The pop
    // at the end of each round returns to home, so that every spelling starts from the same stack.
    for (const char *spelling : {"nodes-vip", "nodesvip", "nodesVip"}) {
        app::openRoute(spelling, context());
        EXPECT_EQ(topName(), "nodes") << spelling;
        EXPECT_EQ(topParameters().value("type"), "vip");
        EXPECT_EQ(topParameters().value("initialTab"), 2);
        router->pop();
    }
    // Once the caller gives params, the page gets those alone: coupon arrives as SPRING and type
    // stays unset, so nothing from an alias is mixed in.
    app::OpenRouteOptions withCoupon;
    withCoupon.params = QVariantMap{{"coupon", "SPRING"}};
    app::openRoute("storeVip", context(), withCoupon);
    EXPECT_EQ(topName(), "store");
    EXPECT_EQ(topParameters().value("coupon"), "SPRING");
    EXPECT_FALSE(topParameters().value("type").isValid());
}

// A refused region's answer opens the store with the refusal's parameters, or the share page, over the page.
TEST_F(OpenRouteTest, TheRegionRefusalsAnswerOpensTheStoreWithItsParametersOrTheSharePage)
{
    app::RegionTestPresenter &presenter = app::kitRegionTestPresenter();
    const QVariantMap vip{{"type", "vip"}};
    presenter.openRefusedChoice(context(), app::RegionRefusedChoice::Main, vip);
    EXPECT_EQ(shellStack(), (QStringList{"home", "store"}));
    EXPECT_EQ(topParameters().value("type"), "vip");
    router->pop();
    // The same vip map is handed over as for Main, and the missing type below shows that the share
    // page does not receive it.
    presenter.openRefusedChoice(context(), app::RegionRefusedChoice::Share, vip);
    EXPECT_EQ(shellStack(), (QStringList{"home", "share"}));
    EXPECT_FALSE(topParameters().value("type").isValid());
    router->pop();
    // Checked last, after both pages were popped, so a stack of home alone means that this answer
    // opened nothing.
    presenter.openRefusedChoice(context(), app::RegionRefusedChoice::None, vip);
    EXPECT_EQ(shellStack(), QStringList{"home"});
}

TEST_F(OpenRouteTest, TheStackOptionsPushReplaceOrReset)
{
    app::openRoute("faq", context());
    app::openRoute("store", context());
    EXPECT_EQ(shellStack(), (QStringList{"home", "faq", "store"}));

    // replaceTop swaps one page only: store gives way to menu, while faq underneath stays.
    app::OpenRouteOptions replace;
    replace.replaceTop = true;
    app::openRoute("menu", context(), replace);
    EXPECT_EQ(shellStack(), (QStringList{"home", "faq", "menu"}));

    // resetStack drops faq and menu together, yet home remains as the base and contact lies above
    // it.
    app::OpenRouteOptions reset;
    reset.resetStack = true;
    app::openRoute("contact", context(), reset);
    EXPECT_EQ(shellStack(), (QStringList{"home", "contact"}));

    // Replacing contact with home must not leave two homes: the stack ["home", "contact"] ends as
    // ["home"].
    app::openRoute("home", context(), replace);
    EXPECT_EQ(shellStack(), (QStringList{"home"}));
}

TEST_F(OpenRouteTest, AnUnmountedContextOrAnUnknownNameOpensNothing)
{
    app::openRoute("faq", nullptr);
    // A widget without a parent belongs to no router, so it is a valid pointer that still gives
    // openRoute nowhere to go.
    QWidget loose;
    app::openRoute("faq", &loose);
    app::openRoute("storeFront", context());
    // With openAsLink off, the web address is not handed to the launcher. It is no known route
    // name either, so nothing opens at all.
    app::OpenRouteOptions notAsLink;
    notAsLink.openAsLink = false;
    app::openRoute("https://www.site.test/help", context(), notAsLink);
    // The condition never holds, so this just keeps the event loop running for 50 ms. A late
    // launch or dialog would have shown up by then, which gives the checks for absence their
    // meaning.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(shellStack(), (QStringList{"home"}));
    EXPECT_TRUE(launcher->launched.isEmpty());
    EXPECT_EQ(popup(), nullptr);
}

TEST_F(OpenRouteTest, AWebAddressOpensInTheBrowserAndIsLoggedWithoutItsQuery)
{
    // Puts a page above home so that replaceTop has something to close when the link leaves the
    // app.
    app::openRoute("faq", context());
    app::OpenRouteOptions replace;
    replace.replaceTop = true;
    app::openRoute("https://www.site.test/help?ref=menu", context(), replace);
    ASSERT_TRUE(test::spinUntil([&] { return !launcher->launched.isEmpty(); }));
    EXPECT_EQ(launcher->launched.first(), QUrl("https://www.site.test/help?ref=menu"));
    ASSERT_EQ(navigation.eventNames(), QStringList{"launch_url_route"});
    // The browser got the full address, but the logged one ends before the question mark, which
    // keeps ref=menu out of the event.
    EXPECT_EQ(navigation.events.first().parameters.value("url"), "https://www.site.test/help");
    EXPECT_EQ(shellStack(), (QStringList{"home"})) << "the page that opened the link is closed";
}

TEST_F(OpenRouteTest, TourResetAsksFirstThenForgetsTheToursAndGoesHome)
{
    // The test keeps its own pointer to the registered store, so it can see whether the action
    // removed the key.
    auto preferences = std::make_shared<app::PreferencesStore>();
    app::ServiceLocator::instance().registerSingleton<app::PreferencesStore>(preferences);
    test::runTask(preferences->prefsSetString("tours", "{\"home\":true}"));

    app::openRoute("faq", context());
    app::openRoute("tourReset", context());
    ASSERT_NE(popup(), nullptr);
    // Cancelling must change nothing: the key, the empty event list and the stack are all checked
    // after a short run of the event loop.
    click("confirm_cancel_button");
    test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_TRUE(preferences->prefsContainsKey("tours"));
    EXPECT_TRUE(navigation.eventNames().isEmpty());
    EXPECT_EQ(shellStack(), (QStringList{"home", "faq"}));

    // Reaching home is the signal awaited after confirming; the removed key and the single event
    // are checked only then.
    app::openRoute("tours-reset", context());
    click("confirm_delete_button");
    ASSERT_TRUE(test::spinUntil([&] { return shellStack() == QStringList{"home"}; }));
    EXPECT_FALSE(preferences->prefsContainsKey("tours"));
    EXPECT_EQ(navigation.eventNames(), QStringList{"tours_reset"});
}

TEST_F(OpenRouteTest, TheNoticeDialogShowsTheConfiguredPopupTexts)
{
    // home_popup is present but empty and shop_popup has a text. One paragraph is expected, so an
    // empty entry is skipped instead of shown as a blank line.
    QHash<QString, QString> config{{"home_popup", ""}, {"shop_popup", "Prices change on Monday"}};
    // Captures config by reference, so clearing the hash later changes what the next notice reads
    // without a new callback. An unknown key gives nullopt, which differs from a known key with an
    // empty text.
    navigation.configValue = [&config](const QString &key) -> std::optional<QString> {
        return config.contains(key) ? std::optional<QString>(config.value(key)) : std::nullopt;
    };
    app::openRoute("notice", context());
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(paragraphs(), QStringList{"Prices change on Monday"});
    EXPECT_EQ(navigation.eventNames(), QStringList{"show_all_notices"});
    click("popup_dismiss_button");
    // The first dialog has to be gone before the next one opens, or popup() could still return the
    // old one.
    ASSERT_TRUE(test::spinUntil([&] { return popup() == nullptr; }));

    config.clear();
    app::openRoute("notice", context());
    EXPECT_EQ(paragraphs(), QStringList{app::translate("no_notice")});
}

TEST_F(OpenRouteTest, AccountAndNetworkActionsGoThroughTheirServices)
{
    QStringList calls;
    navigation.signOut = [&](QWidget *) { calls.append("signOut"); };
    navigation.confirmAccountDeletion = [&](QWidget *) { calls.append("deleteAccount"); };
    navigation.runNetworkRepair = [&](QWidget *) { calls.append("repair"); };
    navigation.backupDomainPanel = [] {
        auto *panel = new QLabel("backup domains");
        panel->setObjectName("backupPanel");
        return panel;
    };

    // The account page is there to be closed: logout with replaceTop must run signOut and also
    // leave home alone on the stack.
    app::openRoute("account", context());
    app::OpenRouteOptions replace;
    replace.replaceTop = true;
    app::openRoute("logout", context(), replace);
    EXPECT_EQ(calls, QStringList{"signOut"});
    EXPECT_EQ(shellStack(), (QStringList{"home"}));

    app::openRoute("deleteAccount", context());
    EXPECT_EQ(calls.last(), "deleteAccount");

    // Unlike logout, this action asks first, so calls still holds its two earlier entries until
    // the prompt is confirmed.
    app::openRoute("repair-network", context());
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->findChild<QLabel *>("dialogTitle")->text(),
              app::translateFirst({"repair_network_title", "repair_network"}));
    click("dialog_close_button");
    ASSERT_TRUE(test::spinUntil([&] { return popup() == nullptr; }));
    EXPECT_EQ(calls.size(), 2) << "closing the prompt repairs nothing";
    app::openRoute("repairNetwork", context());
    click("popup_dismiss_button");
    ASSERT_TRUE(test::spinUntil([&] { return calls.size() == 3; }));
    EXPECT_EQ(calls.last(), "repair");
    // The prompt was opened twice but one event is logged, so opening and closing it without
    // consent leaves no trace.
    EXPECT_EQ(navigation.eventNames(), QStringList{"repair_network"});

    app::openRoute("backupDomain", context());
    ASSERT_TRUE(test::spinUntil([&] { return popup() != nullptr; }));
    EXPECT_NE(popup()->findChild<QLabel *>("backupPanel"), nullptr);
}

// Two view trees, each lent its own navigation, the second made last: what a page opens goes through the
// neighbours of its own tree (its route actions, its configured contacts and panels, the analytics of its
// launches), and a widget in no tree reaches neither.
TEST_F(OpenRouteTest, EachViewTreeActsThroughTheNavigationItIsLent)
{
    // Declared before otherHost, so it is destroyed after it: widgets of the second tree never
    // outlive the navigation lent to them.
    test::FakeNavigation other;
    QWidget otherHost;
    app::RouteDef home;
    home.path = QStringLiteral("/");
    home.name = QStringLiteral("home");
    home.builder = [](const app::RouteState &) { return new QWidget; };
    app::RouterConfig config;
    config.routes = {home};
    auto *otherRouter = new app::Router(config, &otherHost);
    other.lendTo(&otherHost);
    (new QVBoxLayout(&otherHost))->addWidget(otherRouter->createView(&otherHost));
    otherHost.show();
    QWidget *otherPage = otherRouter->currentPage();
    ASSERT_NE(otherPage, nullptr);
    // These two assertions carry the rest of the test: unless each page resolves to its own
    // navigation, the separate call lists below would prove nothing.
    ASSERT_EQ(app::navigationOf(otherPage), other.navigation());
    ASSERT_EQ(app::navigationOf(context()), navigation.navigation());

    QStringList calls;
    QStringList otherCalls;
    navigation.signOut = [&](QWidget *) { calls.append("signOut"); };
    navigation.confirmAccountDeletion = [&](QWidget *) { calls.append("deleteAccount"); };
    other.signOut = [&](QWidget *) { otherCalls.append("signOut"); };
    other.confirmAccountDeletion = [&](QWidget *) { otherCalls.append("deleteAccount"); };
    // Both trees have both callbacks, but each is asked for a different action, so a call that
    // went to the wrong tree would appear in the wrong list.
    app::openRoute("deleteAccount", context());
    app::openRoute("logout", otherPage);
    EXPECT_EQ(calls, QStringList{"deleteAccount"});
    EXPECT_EQ(otherCalls, QStringList{"signOut"});

    // Only the fixture's tree has a live chat configured, only the other one a backup-address panel.
    navigation.contactLink = [](const QString &entry) -> std::optional<QString> {
        return entry == "liveChat" ? std::optional<QString>("https://www.service.test/chat") : std::nullopt;
    };
    other.backupDomainPanel = [] { return new QLabel("backup domains"); };
    // The answer depends on the widget passed in, as the same name gives true in one tree and
    // false in the other. Asking launches nothing, since the list of launches further down holds
    // the help address alone.
    EXPECT_TRUE(app::routeOpensSomething("liveChat", context()));
    EXPECT_FALSE(app::routeOpensSomething("liveChat", otherPage));
    EXPECT_FALSE(app::routeOpensSomething("backupDomain", context()));
    EXPECT_TRUE(app::routeOpensSomething("backupDomain", otherPage));

    // liveChat goes first, so by the time the event of the help link arrives an unwanted chat
    // launch would be in the list too.
    app::openRoute("liveChat", otherPage);
    app::openRoute("https://www.site.test/help", otherPage);
    ASSERT_TRUE(test::spinUntil([&] { return other.eventNames().size() == 1; }));
    EXPECT_EQ(launcher->launched, QList<QUrl>{QUrl("https://www.site.test/help")}) << "the other tree has no live chat";
    EXPECT_EQ(other.eventNames(), QStringList{"launch_url_route"});
    EXPECT_TRUE(navigation.events.isEmpty());

    QWidget loose;
    EXPECT_EQ(app::navigationOf(&loose), nullptr);
    // navigationOf gives null here and that null is passed on as it is; the total of 2 calls, one
    // from each tree, must not grow.
    app::runRouteAction(app::navigationOf(&loose), "deleteAccount", &loose, false);
    EXPECT_FALSE(app::routeOpensSomething("backupDomain", &loose));
    EXPECT_EQ(calls.size() + otherCalls.size(), 2) << "no navigation runs an action for a widget in no tree";
}

}  // namespace
