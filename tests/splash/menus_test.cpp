/*
 * Checks how menu entries are targeted at users, normalised, read from configuration text and
 * loaded again when their inputs change. Configuration text goes through parseMenuGroups or one of
 * the loaders, and the results are compared as plain route names by means of routesOf. Two user
 * models, one anonymous and one signed in as vip, stand for the kinds of user that targeting tells
 * apart. Configuration, install channel, skin and the loaded lists are shared by the whole
 * process, so the fixture resets most of them around a test, and a test that sets a skin has to
 * unset it itself.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QObject>
#include <functional>

#include "api/session/user_model.h"
#include "core/config/remote_config.h"
#include "core/identity/app_identity.h"
#include "support/fake_platform.h"
#include "support/fake_session_neighbours.h"
#include "support/run_task.h"
#include "ui/menus/menu_item.h"
#include "ui/shell/skin/skin.h"
#include "ui/menus/menu_lists.h"

using namespace mirrow::app;
using mirrow::test::runTask;

namespace {

// Reduces items to their routes so that lists can be compared at a glance. An item without a route
// gives an empty string and keeps its place.
QStringList routesOf(const QList<MenuItem> &items)
{
    QStringList routes;
    for (const MenuItem &item : items)
        routes.append(item.value("route").toString());
    return routes;
}

// Keeps the grouping, so a comparison also catches an item in the wrong group or an empty group
// left behind.
QList<QStringList> routesOf(const MenuGroups &groups)
{
    QList<QStringList> result;
    for (const auto &group : groups)
        result.append(routesOf(group));
    return result;
}

// An account store holding nobody (anonymous) or a signed-in paying user.
class MenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoteConfig::instance().reset();
        // Set before each test, as the tag test matches against seo and the last test switches the
        // channel to web.
        AppIdentity::setChannel(QStringLiteral("seo"));
        resetMenuLists();
        User user;
        user.uid = QStringLiteral("7");
        user.name = QStringLiteral("ann");
        user.token = QStringLiteral("token-7");
        user.type = QStringLiteral("vip");
        // Relative to the current time, so the subscription does not run out as the calendar moves
        // on.
        user.endTime = QDateTime::currentDateTime().addDays(30);
        user.flow = std::nullopt;
        // The JSON object is copied, extended and assigned back, which keeps whatever other keys
        // it has.
        QJsonObject data = user.data;
        data.insert("status", "ok");
        user.data = data;
        signedIn.setSession(user);
        signedIn.setIsNewUser(false);
        signedIn.setUserNeverPurchased(false);
    }
    void TearDown() override
    {
        RemoteConfig::instance().reset();
        resetMenuLists();
    }

    // Hands over a whole set of values, so a caller names every key it needs, including ones an
    // earlier call has already set.
    void configure(RemoteConfig::Values values) { RemoteConfig::instance().replace(std::move(values)); }

    mirrow::test::FakePlatform platform;
    // Must stay above the two models: members are built in the order of declaration and destroyed
    // in reverse, so the neighbours exist before the models take their dependencies and outlive
    // them.
    mirrow::test::FakeSessionNeighbours neighbours;
    UserModel anonymous{neighbours.dependencies({})};
    UserModel signedIn{neighbours.dependencies({})};
};

// Runs one tag against both users, so a tag that ignores the user shows the same result twice and
// a tag for a kind of user shows opposite ones.
TEST_F(MenusTest, TargetingTagsMatchInstallAndUserKind)
{
    // The vip row depends on this, so a wrong setup stops here instead of showing up as a tag
    // mismatch.
    ASSERT_EQ(signedIn.userKind(), "vip");
    struct Case {
        const char *tag;
        bool anonymousMatches;
        bool signedInMatches;
    };
    // Two matching rules meet here. Channel tags are patterns with exact case: s?o matches seo,
    // SEO does not. User tags ignore case and separators, so logged-out and Logged Out mean the
    // same. An empty tag matches nobody.
    const Case cases[] = {
        {"macos", true, true},  // the platform tag the service targets this program by
        {"seo", true, true},     // the install channel
        {"*", true, true},       // a wildcard over the channel
        {"s?o", true, true},
        {"SEO", false, false},   // channel patterns are case-sensitive
        {"logged-out", true, false},
        {"Logged Out", true, false},
        {"loggedin", false, true},
        {"vip", false, true},
        {"anonymous", true, false},
        {"appreview", false, false},  // only while the review mode is on
        {"", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(menuTagMatches(QString::fromLatin1(c.tag), &anonymous), c.anonymousMatches) << c.tag;
        EXPECT_EQ(menuTagMatches(QString::fromLatin1(c.tag), &signedIn), c.signedInMatches) << c.tag;
    }
}

TEST_F(MenusTest, TitlesAndIconsOfRoutes)
{
    // A route is mapped to its own title key, and some routes, such as logout and inAppMessage,
    // serve as the key themselves.
    const std::pair<const char *, const char *> titles[] = {
        {"nodesVip", "menu_nodes"},    {"accountMenu", "menu_account"}, {"storeVip", "menu_plan"},
        {"liveChat", "online_support"}, {"notice", "notice_contact_title"}, {"logout", "logout"},
        {"inAppMessage", "inAppMessage"},
        {"refer", "refer_app_title"},  // the bundled tables translate it; without that, "computer_refer_mobile"
    };
    for (const auto &[route, key] : titles)
        EXPECT_EQ(menuTitleKeyFor(QString::fromLatin1(route)), QString::fromLatin1(key)) << route;

    // An icon follows the skin in use: the product skin has variants of its own.
    setCurrentSkin(createSkin(QString::fromLatin1(kBrandAlias)));
    // home has the same icon in both skins, while accountMenu changes from 0xE042 to 0xE043, so
    // both the shared and the skin's own lookup are covered.
    EXPECT_EQ(menuIconFor("home"), QVariant(0xE318));
    EXPECT_EQ(menuIconFor("accountMenu"), QVariant(0xE042));
    setCurrentSkin(createSkin(QStringLiteral("mirrow")));
    EXPECT_EQ(menuIconFor("accountMenu"), QVariant(0xE043));
    EXPECT_EQ(menuIconFor("home"), QVariant(0xE318));
    // The skin outlives the test, so it is unset once the checks that depend on it are done.
    setCurrentSkin(nullptr);
    // An icon may also be given as a number in text, hexadecimal with 0x or decimal: 0xe5f9 gives
    // 0xE5F9 and 42 gives 42.
    EXPECT_EQ(menuIconFor("0xe5f9"), QVariant(0xE5F9));
    EXPECT_EQ(menuIconFor("42"), QVariant(42));
    // A null result lets a caller tell an unknown icon from a real one; normalising then uses the
    // icon of the route.
    EXPECT_TRUE(menuIconFor("no such icon").isNull());
}

TEST_F(MenusTest, NormalisingReadsColoursSizesLinksAndExclusion)
{
    // The link has to be configured before normalising, which replaces the route by it.
    configure({{"live_chat_link", QStringLiteral("https://chat.example/room")}});
    MenuItem chat{{"route", "liveChat"}, {"color", "0xFF00FF00"}, {"font_size", "17.5"}};
    normalizeMenuItem(chat, &signedIn);
    EXPECT_EQ(chat.value("route").toString(), "https://chat.example/room");
    EXPECT_TRUE(chat.value("external").toBool());
    // The title still comes from liveChat, although the route now holds the link, so it is derived
    // from the original route.
    EXPECT_EQ(chat.value("title").toString(), "online_support");
    // The colour arrives as the text 0xFF00FF00 and is kept as a number.
    EXPECT_EQ(chat.value("color").toUInt(), 0xFF00FF00u);
    EXPECT_DOUBLE_EQ(chat.value("font_size").toDouble(), 17.5);
    EXPECT_FALSE(chat.value("is_excluded").toBool());

    MenuItem named{{"route", "faq"}, {"color", "red"}, {"font_size", "big"}, {"icon", "nonsense"}};
    normalizeMenuItem(named, &signedIn);
    // Values that cannot be read are removed rather than kept as text, so a menu falls back to its
    // own colour and size.
    EXPECT_FALSE(named.contains("color"));
    EXPECT_FALSE(named.contains("font_size"));
    EXPECT_EQ(named.value("icon"), menuIconFor("faq"));  // an unknown icon text falls back to the route's

    struct Excluded {
        MenuItem item;
        bool excluded;
    };
    // Judged for the signed-in user. A matching exclude tag hides the item, and so does an include
    // that matches nothing: guest hides it, macos keeps it. Tags may be a single text or a list.
    // The version bounds work the same way: a minimum of 999.0.0 hides the item, a maximum of
    // 999.0.0 does not.
    const Excluded cases[] = {
        {{{"route", "menu"}}, true},
        {{{"route", "faq"}, {"title", ""}}, true},
        {{{"route", "faq"}, {"exclude", "logged-in"}}, true},
        {{{"route", "faq"}, {"include", QVariantList{"macos"}}}, false},
        {{{"route", "faq"}, {"exclude", "*"}}, true},
        {{{"route", "faq"}, {"include", "guest"}}, true},
        {{{"route", "faq"}, {"min_version", "999.0.0"}}, true},
        {{{"route", "faq"}, {"max_version", "999.0.0"}}, false},
    };
    for (const Excluded &c : cases) {
        // Normalising edits the item in place, so it works on a copy of the constant row.
        MenuItem item = c.item;
        normalizeMenuItem(item, &signedIn);
        EXPECT_EQ(item.value("is_excluded").toBool(), c.excluded) << item.value("route").toString().toStdString();
    }
}

TEST_F(MenusTest, ListsFromConfiguration)
{
    struct Case {
        const char *name;
        // No value means the key is absent, which is a different input from text that cannot be
        // parsed, though both lead to the defaults.
        std::optional<QString> json;
        QList<QStringList> expected;
    };
    const QList<QStringList> helpDefaults = routesOf(defaultHelpMenus());
    // Damage and exclusion are treated differently. One element that is not a map, the 3, discards
    // the whole list for the defaults. An excluded item drops out alone, and its group goes when
    // nothing is left: menu and about both vanish, which leaves faq and notice.
    const Case cases[] = {
        {"absent", std::nullopt, helpDefaults},
        {"unreadable", QStringLiteral("{not json"), helpDefaults},
        {"not a list", QStringLiteral("{\"route\": \"faq\"}"), helpDefaults},
        {"a flat list is one group", QStringLiteral(R"([{"route": "faq"}, {"route": "about"}])"), {{"faq", "about"}}},
        {"excluded groups vanish",
         QStringLiteral(R"([[{"route": "faq"}], [{"route": "menu"}, {"route": "about", "exclude": "macos"}], [{"route": "notice"}]])"),
         {{"faq"}, {"notice"}}},
        {"an element that is not a map", QStringLiteral(R"([[{"route": "faq"}, 3]])"), helpDefaults},
    };
    for (const Case &c : cases) {
        const MenuGroups groups = runTask(parseMenuGroups(c.json, defaultHelpMenus()));
        EXPECT_EQ(routesOf(groups), c.expected) << c.name;
    }

    // A configured link that cannot be opened stays in a grouped list, marked, for the page to disable.
    const MenuGroups withLink = runTask(parseMenuGroups(QStringLiteral(R"([{"route": "liveChat"}])"), {}));
    // The fallback passed above is empty, so a single group can only have come from the text.
    ASSERT_EQ(withLink.size(), 1);
    EXPECT_FALSE(withLink[0][0].value("valid_route").toBool());
    // Needed besides the check above, because a missing key also reads as false.
    EXPECT_TRUE(withLink[0][0].contains("valid_route"));
}

// Loads lists through their loaders and reads them back through the accessors, to show that the
// same refused link is dropped from the toolbar but kept and marked in the contact list.
TEST_F(MenusTest, LoadersReplaceTheSixLists)
{
    EXPECT_TRUE(homeToolbarMenus().isEmpty());
    configure({{"bottom_navbar_menus", QStringLiteral(R"([{"route": "home"}, {"route": "store"}])")},
               {"home_appbar_action_menus", QStringLiteral(R"([{"route": "notice"}, {"route": "liveChat"}])")}});
    // A loader is a task, so it is run to its end before the list is read.
    runTask(loadBottomNavbarMenus(RemoteConfig::instance().value("bottom_navbar_menus")));
    runTask(loadHomeAppbarActionMenus(RemoteConfig::instance().value("home_appbar_action_menus")));
    runTask(loadContactMenus(std::nullopt));
    EXPECT_EQ(routesOf(bottomNavMenus()), (QList<QStringList>{{"home", "store"}}));
    // The link routes have no configured link here: the toolbar drops them; the contact page shows them as
    // tiles that ignore taps, so its list keeps them, marked.
    EXPECT_EQ(routesOf(homeToolbarMenus()), (QStringList{"notice"}));
    EXPECT_EQ(routesOf(contactMenus()), routesOf(defaultContactItems()));
    QStringList refused;
    // The key is tested for first, since an item without the mark would otherwise read as refused.
    for (const MenuItem &item : contactMenus())
        if (item.contains("valid_route") && !item.value("valid_route").toBool())
            refused.append(item.value("route").toString());
    EXPECT_EQ(refused, (QStringList{"liveChat", "telegram", "telegramGroup", "website", "featureRequest", "bugReport"}));

    // The account default's first group depends on who is there.
    EXPECT_EQ(routesOf(defaultBottomNavMenus()).value(0), (QStringList{"topSites", "store", "home", "helpMenu", "accountMenu"}));
    // Index 1 is the second region. Review mode takes couponCenter out of it and leaves store.
    EXPECT_EQ(routesOf(defaultMenuRegions()).value(1), (QStringList{"store", "couponCenter"}));
    RemoteConfig::instance().derived().reviewMode = true;
    EXPECT_EQ(routesOf(defaultMenuRegions()).value(1), (QStringList{"store"}));
}

// A configuration applied again with what the menus are made of unchanged (a start applies the stored one,
// then the fetched one) loads nothing; a change of any of it loads the lists again, which then show it.
TEST_F(MenusTest, TheConfigurationLoadsTheMenusAgainOnlyWhenWhatTheyAreMadeOfChanged)
{
    const QString toolbar = QStringLiteral(R"([{"route": "notice"}, {"route": "liveChat"}])");
    configure({{"home_appbar_action_menus", toolbar}});
    // The connection is tied to this object, so it does not outlast the test and the local counter
    // it writes to.
    QObject watcher;
    int notices = 0;
    QObject::connect(&menuListsChanged(), &Listenable::changed, &watcher, [&notices] { ++notices; });
    // The six loaders each announce their list.
    auto loadsAfter = [&notices](const std::function<void()> &change) {
        // Cleared before the change, so notices caused by the change itself are counted too.
        notices = 0;
        change();
        loadMenusFromConfig();
        // Returns as soon as six notices have come. Where no load is expected it runs the full 500
        // milliseconds, which is what shows that nothing was loaded.
        mirrow::test::spinUntil([&notices] { return notices >= 6; }, std::chrono::milliseconds(500));
        return notices;
    };
    ASSERT_EQ(loadsAfter([] {}), 6) << "the first configuration loads every list";
    EXPECT_EQ(routesOf(homeToolbarMenus()), (QStringList{"notice"}));

    struct Case {
        const char *name;
        std::function<void()> change;
        bool loadsAgain;
        QStringList toolbar;
    };
    // The rows build on one another and must stay in this order: the row that changes the menu's
    // text leaves faq in the toolbar for those after it, and the last row shows that the reloads
    // before it became the new basis for comparison.
    const Case cases[] = {
        {"the same configuration", [this, toolbar] { configure({{"home_appbar_action_menus", toolbar}}); }, false,
         {"notice"}},
        // Nothing here opens links: the toolbar still drops it.
        {"a link it names",
         [this, toolbar] {
             // The toolbar text is repeated so that the link is the one difference from the row
             // before.
             configure({{"home_appbar_action_menus", toolbar}, {"live_chat_link", "https://chat.example.com/"}});
         },
         true, {"notice"}},
        {"a menu's text",
         [this] { configure({{"home_appbar_action_menus", QStringLiteral(R"([{"route": "faq"}])")}}); }, true,
         {"faq"}},
        {"the review switch", [] { RemoteConfig::instance().derived().reviewMode = true; }, true, {"faq"}},
        {"the channel", [] { AppIdentity::setChannel(QStringLiteral("web")); }, true, {"faq"}},
        {"the skin",
         [] {
             // Picks whichever skin is not in use, so the row is a real change regardless of the
             // skin the test started with.
             const bool product = dynamic_cast<const ProductSkin *>(&Skin::current()) != nullptr;
             setCurrentSkin(createSkin(QString::fromLatin1(product ? kBrandAlias : "mirrow")));
         },
         true, {"faq"}},
        {"nothing after those", [] {}, false, {"faq"}},
    };
    for (const Case &c : cases) {
        // Six or nothing: a change to one input loads the lists together, not just the list it
        // touches.
        EXPECT_EQ(loadsAfter(c.change), c.loadsAgain ? 6 : 0) << c.name;
        EXPECT_EQ(routesOf(homeToolbarMenus()), c.toolbar) << c.name;
    }
    // TearDown resets the configuration and the lists but not the skin, so the test unsets it
    // here.
    setCurrentSkin(nullptr);
}

}  // namespace
