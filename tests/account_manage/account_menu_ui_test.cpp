// The account menu page with the real root view, router and user model against the fake service, once per
// skin: the header and live values for a guest and for signed-in users of each kind, the entries the
// deletion switch drops, disabled and plain entries, a tap that opens the account management page, the
// device list fetched again on open once it is old, and the bottom navigation's way to the page.
#include <QAbstractButton>
#include <QJsonDocument>

#include "account_page_fixture.h"
#include "api/access/access.h"
#include "core/config/remote_config.h"
#include "ui/account/account_menu_page.h"
#include "ui/menus/menu_item.h"
#include "ui/menus/menu_lists.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/menu_rows.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/tab_bar/navigation_shell.h"

namespace mirrow::test {
namespace {

// Three groups: the entries with live values, a group only of account deletions (one by its route, one by
// its trailing keyword), and entries with a plain trailing text, a refused link and a keyword on another
// route.
const char *const kMenuJson = R"([
  [{"route": "accountManage"}, {"route": "myPlans"}, {"route": "share", "title": "my_point"}, {"route": "unbind"}],
  [{"route": "deleteAccount"}, {"route": "logout", "trailing": "deleteAccount"}],
  [{"route": "about", "trailing": "v1.2"}, {"route": "couponCenter", "valid_route": false},
   {"route": "faq", "trailing": "myPlans"}, {"route": "telegram"}]
])";
// Both switch values are stored under acc_deletion_status by configure(), which picks one of them
// by its flag.
const char *const kSwitchOn = R"({"status": "on", "macos": "all"})";
const char *const kSwitchOff = R"({"status": "off"})";
const std::string kStatusPath = "/api/v3/user/get";

// Each test body runs once per skin. The remote configuration and the menu lists live outside the
// fixture, so SetUp installs them before the root view starts and TearDown resets the lists.
class AccountMenuPageTest : public AccountPageFixture, public ::testing::WithParamInterface<AccountSkin> {
protected:
    void SetUp() override
    {
        AccountPageFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked here
        // before anything builds on a half-made fixture.
        ASSERT_FALSE(HasFatalFailure());
        // The menu is loaded before the root view starts, with the deletion switch on; a test that
        // needs another state calls configure() again before it opens the page.
        configure(true);
        startRoot(GetParam().appId);
        // The marks' clock runs from the real one, moved on by the test.
        client->marks().setClock([offset = m_clockOffset] { return QDateTime::currentDateTime().addSecs(*offset); });
    }

    void TearDown() override
    {
        // The loaded lists are not owned by the root view, so without this the test menu would
        // still be there for the next test in the process.
        app::resetMenuLists();
        AccountPageFixture::TearDown();
    }

    // The test menu through the real loader, read from the configuration as every reload reads it.
    void configure(bool deletion)
    {
        // The menu and the switch are put in together, so the load below finds the switch that
        // belongs to this call.
        app::RemoteConfig::instance().replace({{QStringLiteral("account_menus"), QString::fromLatin1(kMenuJson)},
                                               {QStringLiteral("acc_deletion_status"),
                                                QString::fromLatin1(deletion ? kSwitchOn : kSwitchOff)}});
        // runTask drives the loading coroutine to its end, so the lists are ready when configure()
        // returns.
        runTask(app::loadAccountMenus(app::RemoteConfig::instance().value(QStringLiteral("account_menus"))));
    }

    // Goes through the router by route name, as a menu would. The result is null when no menu page
    // became visible in time, which is why callers assert on it first.
    app::AccountMenuPage *openMenu()
    {
        app::openRoute(QStringLiteral("accountMenu"), app::rootNavigatorKey().currentContext());
        return waitForMenu();
    }
    app::AccountMenuPage *waitForMenu()
    {
        app::AccountMenuPage *page = nullptr;
        // The result of the wait is not needed: on a timeout the page is still null. The settle
        // afterwards lets queued events run, so values are read from a finished page.
        waitUntil([&] {
            page = visibleMenu();
            return page != nullptr;
        });
        settle();
        return page;
    }
    app::AccountMenuPage *visibleMenu() const
    {
        // findChildren also returns hidden widgets, such as a page still in the tree below another
        // one, so visibility decides which one counts.
        for (app::AccountMenuPage *page : root->findChildren<app::AccountMenuPage *>())
            if (page->isVisible())
                return page;
        return nullptr;
    }
    void leaveMenu()
    {
        app::OpenRouteOptions go;
        // Resetting the stack takes the menu page off instead of leaving it below home. The wait
        // matters as much: a page still visible would be returned by the next openMenu() as if it
        // were newly opened.
        go.resetStack = true;
        app::openRoute(QStringLiteral("home"), app::rootNavigatorKey().currentContext(), go);
        ASSERT_TRUE(waitUntil([&] { return visibleMenu() == nullptr; }));
    }

    // Replaces the installed user's fields as a status refresh would, and tells the listeners.
    template <typename Change>
    void changeUser(Change change)
    {
        // Works on a copy, so only the fields the callback touches differ from the installed user,
        // and changes from earlier calls in a test add up. A user must be installed, since the
        // pointer is dereferenced.
        app::User user = *users()->user();
        change(user);
        users()->setSession(user);
        // Told only after the new session is in place, so a listener that reads the model again
        // sees the changed fields.
        users()->notifyListeners();
        settle();
    }

    // Rows are found by object name, "menu_" plus the route, so "unbind" looks for "menu_unbind".
    // A null page gives a null row, which lets the value helpers below take either.
    static app::MenuRow *row(const app::AccountMenuPage *page, const QString &route)
    {
        return page ? page->findChild<app::MenuRow *>(QStringLiteral("menu_") + route) : nullptr;
    }
    static QString valueOf(const app::AccountMenuPage *page, const QString &route)
    {
        const app::MenuRow *found = row(page, route);
        // The marker text keeps a missing row apart from a row with an empty value: where a test
        // expects "", a row that is not there fails instead of passing.
        return found ? found->config().value : QStringLiteral("<no row>");
    }
    static QString badgeOf(const app::AccountMenuPage *page)
    {
        // The badge is read from the widget's "badge" property, not from what it paints, so the
        // same check holds for both skins.
        const QWidget *badge = page ? page->findChild<QWidget *>(QStringLiteral("accountMenuBadge")) : nullptr;
        return badge ? badge->property("badge").toString() : QStringLiteral("<no badge>");
    }
    static QString greetingOf(const app::AccountMenuPage *page)
    {
        const QLabel *label = page ? page->findChild<QLabel *>(QStringLiteral("accountMenuGreeting")) : nullptr;
        return label ? label->text() : QStringLiteral("<no greeting>");
    }
    // Builds the expected greeting with the same translation key in the current language, so the
    // comparison does not depend on which language the test runs in.
    static QString greetingFor(const QString &name)
    {
        return app::translate(QStringLiteral("user_greeting"), std::nullopt, {{QStringLiteral("username"), name}});
    }
    static QList<app::MenuGroupCard *> cards(const app::AccountMenuPage *page)
    {
        QList<app::MenuGroupCard *> found = page->findChildren<app::MenuGroupCard *>();
        // Child order need not be screen order, so the cards are sorted by their top edge; index 0
        // is then the topmost card. The page is dereferenced, so callers check it first.
        std::sort(found.begin(), found.end(), [](const QWidget *a, const QWidget *b) { return a->y() < b->y(); });
        return found;
    }

    // The status requests that asked for the device list.
    size_t deviceListRequests() const
    {
        size_t count = 0;
        // A status request counts only when its "devices" field is present and true; plain status
        // requests to the same path are passed over.
        for (const fake::FakeCall &call : service.calls())
            if (call.endpoint == kStatusPath)
                if (const fake::Json *devices = call.fields.find("devices"); devices && devices->asBool())
                    ++count;
        return count;
    }

    // Seconds added to the real time. The clock lambda holds its own shared pointer to the value,
    // so a test can move the clock later and the lambda stays valid even if it outlives the
    // fixture.
    std::shared_ptr<qint64> m_clockOffset = std::make_shared<qint64>(0);
};

// No sign-in happens here, so the live entries show their fallbacks: the "not applicable" text for
// the plan, "0" for the points and nothing for the devices.
TEST_P(AccountMenuPageTest, GuestSeesTheFreeBadgeTheVisitorGreetingAndEmptyLiveValues)
{
    app::AccountMenuPage *page = openMenu();
    ASSERT_NE(page, nullptr);
    auto *title = page->frame()->findChild<QLabel *>(QStringLiteral("appBarTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), app::translate("menu_account"));
    EXPECT_EQ(badgeOf(page), "free");
    EXPECT_EQ(greetingOf(page), greetingFor(app::translate("visitor")));
    // The comparison above builds its expectation with translate() as well, so an unfilled
    // placeholder would match on both sides; this line catches that case.
    EXPECT_FALSE(greetingOf(page).contains("{{")) << "the greeting's placeholder is filled";
    EXPECT_EQ(valueOf(page, "myPlans"), app::translate("not_applicable"));
    EXPECT_EQ(valueOf(page, "faq"), app::translate("not_applicable")) << "a trailing keyword on another route";
    EXPECT_EQ(valueOf(page, "share"), "0");
    EXPECT_EQ(valueOf(page, "unbind"), "");
    EXPECT_EQ(cards(page).size(), 3) << "every group of the loaded menu has its card";
    screenshot("account-menu-guest", GetParam().name);
}

TEST_P(AccountMenuPageTest, TitleGreetingAndEntriesFollowALanguageChange)
{
    app::AccountMenuPage *page = openMenu();
    ASSERT_NE(page, nullptr);
    app::LocaleModel &locale = app::LocaleModel::instance();
    // The locale model is a shared instance that outlives the test, so the language is remembered
    // here and put back at the end.
    const QString before = locale.language();
    locale.setLanguage(QStringLiteral("zh_hans"), root.get());
    auto *title = page->findChild<QLabel *>(QStringLiteral("appBarTitle"));
    ASSERT_NE(title, nullptr);
    // The expected texts are literals rather than translate() calls, so the check shows that the
    // page really changed to Chinese and not merely that both sides agree.
    EXPECT_TRUE(waitUntil([&] { return title->text() == QStringLiteral("账户"); }));
    EXPECT_TRUE(waitUntil([&] { return greetingOf(page) == QStringLiteral("你好，访客"); }));
    ASSERT_NE(row(page, "about"), nullptr);
    EXPECT_EQ(row(page, "about")->config().title, app::translate("menu_about"));
    EXPECT_EQ(valueOf(page, "myPlans"), QStringLiteral("不适用"));
    screenshot("account-menu-zh", GetParam().name);
    locale.setLanguage(before, root.get());
    // The page stays open while the language goes back, so this also covers a second change on the
    // same page.
    EXPECT_TRUE(waitUntil([&] { return title->text() == app::translate("menu_account"); }));
}

TEST_P(AccountMenuPageTest, SignedInUserIsGreetedWithTheBadgeOfTheirTypeAndTheirPlanEnd)
{
    signIn();
    app::AccountMenuPage *page = openMenu();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(badgeOf(page), "vip");
    EXPECT_EQ(greetingOf(page), greetingFor(kBobEmail));
    EXPECT_EQ(valueOf(page, "myPlans"), "2099-01-01");
    screenshot("account-menu-signed-in", GetParam().name);

    struct TypeCase {
        const char *type;
        const char *badge;
    };
    // The badge and the type can differ: "svip" has no badge of its own here and shows "free",
    // while userType() still says "svip". An empty type becomes "free" in both.
    const TypeCase types[] = {{"regular", "regular"}, {"vip", "vip"}, {"svip", "free"}, {"free", "free"}, {"", "free"}};
    for (const TypeCase &type : types) {
        SCOPED_TRACE(type.type);
        changeUser([&](app::User &user) { user.type = QString::fromLatin1(type.type); });
        EXPECT_EQ(badgeOf(page), type.badge);
        // The first character of the type decides: "svip" expects "svip" back, while "" starts
        // with the terminator and expects "free".
        EXPECT_EQ(page->userType(), *type.type ? type.type : "free");
    }

    // The plan end is given a time late in the day to show that only the date is displayed: 23:59
    // on 7 March 2031 reads "2031-03-07".
    changeUser([](app::User &user) {
        user.point = 42;
        user.endTime = QDateTime(QDate(2031, 3, 7), QTime(23, 59));
    });
    EXPECT_EQ(valueOf(page, "share"), "42");
    EXPECT_EQ(valueOf(page, "myPlans"), "2031-03-07");
    changeUser([](app::User &user) { user.endTime.reset(); });
    EXPECT_EQ(valueOf(page, "myPlans"), app::translate("not_applicable")) << "a user without a plan end";
}

// This account has no e-mail address and is named by a number with the prefix 86. The page's user
// name and greeting drop those two digits and keep the other eleven.
TEST_P(AccountMenuPageTest, AccountNamedByItsPhoneNumberIsGreetedWithTheNumberStripped)
{
    signIn(QString::fromLatin1(kPhoneAccount));
    app::AccountMenuPage *page = openMenu();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->userName(), "13700137000");
    EXPECT_EQ(greetingOf(page), greetingFor("13700137000"));
}

TEST_P(AccountMenuPageTest, DeviceUseShowsOnlyWithACountAndAPlanThatAllowsDevices)
{
    signIn();
    app::AccountMenuPage *page = openMenu();
    ASSERT_NE(page, nullptr);
    struct DeviceCase {
        const char *name;
        std::optional<int> count;
        std::optional<qint64> allowed;  // none: no current access
        const char *shown;
    };
    // The text is count/allowed, so 2 and 3 give "2/3". A count of 0 still shows, as "0/1", but an
    // allowance of 0 or no access at all leaves the value empty.
    const DeviceCase cases[] = {
        {"two of three", 2, 3, "2/3"},
        {"none of one", 0, 1, "0/1"},
        {"plan allows none", 2, 0, ""},
        {"no current access", 2, std::nullopt, ""},
    };
    for (const DeviceCase &device : cases) {
        SCOPED_TRACE(device.name);
        changeUser([&](app::User &user) {
            user.deviceCount = device.count;
            // Each round starts from the user the previous one left. Without the reset, the last
            // case would keep the access with 0 devices from the case before it and would show ""
            // for the wrong reason.
            user.currentAccess.reset();
            if (device.allowed) {
                app::Access access;
                access.link = *device.allowed;
                user.currentAccess = access;
            }
        });
        EXPECT_EQ(valueOf(page, "unbind"), device.shown);
    }
}

TEST_P(AccountMenuPageTest, DeletionSwitchDecidesTheDeletionEntriesAndAnEmptiedGroupKeepsItsGap)
{
    struct SwitchCase {
        const char *name;
        bool deletion;
        qsizetype cards;
    };
    const SwitchCase cases[] = {{"on", true, 3}, {"off", false, 2}};
    // Keeps the distance between the first two cards for each switch state, so the two can be
    // compared after the loop.
    std::map<bool, int> firstGap;
    for (const SwitchCase &deletion : cases) {
        SCOPED_TRACE(deletion.name);
        // Reloaded while no menu page is shown, so each round opens a page on lists that already
        // match its switch.
        configure(deletion.deletion);
        app::AccountMenuPage *page = openMenu();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(row(page, "deleteAccount") != nullptr, deletion.deletion);
        EXPECT_EQ(row(page, "logout") != nullptr, deletion.deletion) << "an entry whose trailing keyword is the deletion";
        EXPECT_NE(row(page, "about"), nullptr);
        const QList<app::MenuGroupCard *> shown = cards(page);
        ASSERT_EQ(shown.size(), deletion.cards);
        // Measured from the bottom of the first card to the top of the second. With the switch on
        // the second card is the deletion group; with it off that group has no card and the third
        // group takes its place.
        firstGap[deletion.deletion] = shown.at(1)->y() - (shown.at(0)->y() + shown.at(0)->height());
        if (!deletion.deletion)
            screenshot("account-menu-no-deletion", GetParam().name);
        leaveMenu();
    }
    // Rules out a gap of zero, for which the doubling below would hold without proving anything.
    // With a gap of 12, for example, the second measure must be 24.
    EXPECT_GT(firstGap[true], 0);
    EXPECT_EQ(firstGap[false], 2 * firstGap[true]) << "the emptied group's gap stays beside the next group's";
}

TEST_P(AccountMenuPageTest, PlainTrailingTextStaysAndARefusedLinkCannotBeTapped)
{
    signIn();
    app::AccountMenuPage *page = openMenu();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(valueOf(page, "about"), "v1.2");
    EXPECT_EQ(valueOf(page, "faq"), "2099-01-01") << "a trailing keyword on another route takes the live value";
    EXPECT_EQ(valueOf(page, "accountManage"), "");

    app::MenuRow *refused = row(page, "couponCenter");
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->isEnabled());
    // Comparing the page routes before and after the click shows that nothing was pushed, even on
    // a navigator other than the menu's.
    const QStringList before = routeNames(false);
    click(refused);
    EXPECT_EQ(routeNames(false), before);
    EXPECT_EQ(visibleMenu(), page);

    // A contact entry without a configured link opens nothing here: shown, disabled.
    app::MenuRow *contact = row(page, "telegram");
    ASSERT_NE(contact, nullptr);
    EXPECT_FALSE(contact->isEnabled());
}

TEST_P(AccountMenuPageTest, TapOnAccountManageOpensTheManagementPage)
{
    signIn();
    app::AccountMenuPage *page = openMenu();
    ASSERT_NE(page, nullptr);
    app::MenuRow *manage = row(page, "accountManage");
    ASSERT_NE(manage, nullptr);
    EXPECT_TRUE(manage->isEnabled());
    click(manage);
    // The page is waited for rather than read at once, since opening a route may finish after the
    // click has returned.
    EXPECT_TRUE(waitUntil([&] {
        auto *opened = root->findChild<app::AccountManagePage *>();
        return opened && opened->isVisible();
    }));
    EXPECT_TRUE(dialogs().isEmpty()) << "a signed-in user is not asked to sign in";
}

TEST_P(AccountMenuPageTest, OpeningFetchesTheDeviceListAgainOnlyOnceItIsAMinuteOld)
{
    signIn();
    // Taken as the baseline because the sign-in itself fetches the list; later counts are compared
    // with it, not with zero.
    const size_t afterSignIn = deviceListRequests();
    ASSERT_GE(afterSignIn, 1u) << "the sign-in fetched the device list";

    // First opening with the clock not moved, while the list from the sign-in is still fresh. A
    // fetch here is not checked at once but would push the final count past afterSignIn + 1.
    ASSERT_NE(openMenu(), nullptr);
    leaveMenu();
    *m_clockOffset = 61;
    // The clock now stands 61 seconds ahead, just past the minute, so this opening has to fetch.
    app::AccountMenuPage *page = openMenu();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return deviceListRequests() > afterSignIn; }));
    // Waits until the status request is no longer in flight, so that the count below is final and
    // the answer has been handled before the sign-in state is checked.
    ASSERT_TRUE(waitUntil([&] { return !client->marks().isInFlight(QStringLiteral("user_status")); }));
    settle();
    EXPECT_EQ(deviceListRequests(), afterSignIn + 1) << "the fresh list was not fetched again, the old one once";
    EXPECT_TRUE(users()->isSignedIn());
}

TEST_P(AccountMenuPageTest, SignOutRowSignsOutAndThePageShowsTheSignedOutEntries)
{
    app::RemoteConfig::instance().replace({{QStringLiteral("account_menus"), QStringLiteral(R"([
        [{"route": "login", "include": ["logged-out"]}, {"route": "logout", "exclude": ["logged-out"]},
         {"route": "accountManage", "exclude": ["logged-out"]}]])")}});
    signIn();
    // Loaded after the sign-in, so the page starts with the signed-in entries: "logout" is there
    // and "login", included only for "logged-out", is not.
    runTask(app::loadAccountMenus(app::RemoteConfig::instance().value(QStringLiteral("account_menus"))));
    app::AccountMenuPage *page = openMenu();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(row(page, "logout"), nullptr);
    ASSERT_EQ(row(page, "login"), nullptr);

    click(row(page, "logout"));
    ASSERT_TRUE(waitUntil([&] { return !users()->isSignedIn(); }));
    EXPECT_TRUE(waitUntil([&] { return row(page, "login") != nullptr; })) << "the reloaded menu shows without leaving";
    // Checked only after the login row has appeared, when the new entries are in place; earlier
    // the old rows could still be on the page.
    EXPECT_EQ(row(page, "logout"), nullptr);
    EXPECT_EQ(row(page, "accountManage"), nullptr);
    EXPECT_EQ(badgeOf(page), "free");
}

// Every row draws an icon: one the configuration names by a code point the icon font has no glyph for (the
// demo's "Web page") shows the generic link glyph, not an empty column; a known one is kept.
TEST_P(AccountMenuPageTest, ARowWhoseConfiguredIconCannotBeDrawnShowsTheLinkGlyph)
{
    app::RemoteConfig::instance().replace({{QStringLiteral("account_menus"), QStringLiteral(R"([
        [{"route": "webPage", "title": "Web page", "icon": "0xe894"}, {"route": "about"}]])")}});
    runTask(app::loadAccountMenus(app::RemoteConfig::instance().value(QStringLiteral("account_menus"))));
    app::AccountMenuPage *page = openMenu();
    ASSERT_NE(page, nullptr);
    struct Row {
        const char *route;
        char32_t drawn;
    };
    // The first row has a configured code that cannot be drawn and expects the link glyph 0xF85A.
    // The second configures no icon and expects the one menuIconFor gives for its route.
    for (const Row &expected : {Row{"webPage", 0xF85A}, Row{"about", char32_t(app::menuIconFor("about").toUInt())}}) {
        SCOPED_TRACE(expected.route);
        app::MenuRow *found = row(page, QString::fromLatin1(expected.route));
        ASSERT_NE(found, nullptr);
        auto *icon = found->findChild<app::IconView *>(QStringLiteral("menuRowIcon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->icon(), expected.drawn);
        // A font code of 0 stands for no glyph, so this proves that the expected icon can be drawn
        // and not just that the codes match.
        EXPECT_NE(app::iconGlyph(icon->icon()).fontCode, 0u) << "the icon font draws it";
    }
    screenshot("account-menu-configured-icons", GetParam().name);
}

// Runs every TEST_P above for both entries of kAccountSkins; the name function ends each test's
// name in "alias" or "product", so a failure tells its skin.
INSTANTIATE_TEST_SUITE_P(Skins, AccountMenuPageTest, ::testing::ValuesIn(kAccountSkins), accountSkinName);

// The alias skin has the bottom navigation bar.
using AccountMenuNavigationTest = AccountPageFixture;
// Uses the plain page fixture, so neither the test menu nor the moved clock applies; the page is
// reached by the bar's own tab instead of openRoute.
TEST_F(AccountMenuNavigationTest, BottomNavigationReachesTheAccountMenu)
{
    startRoot("vesk");
    QAbstractButton *tab = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tab = root->findChild<QAbstractButton *>(QStringLiteral("navTab_accountMenu"));
        return tab && tab->isVisible();
    }));
    click(tab);
    app::AccountMenuPage *page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = root->findChild<app::AccountMenuPage *>();
        return page && page->isVisible();
    }));
    auto *shell = root->findChild<app::NavigationShell *>();
    ASSERT_NE(shell, nullptr);
    const QList<app::MenuItem> entries = app::bottomNavMenus().value(0);
    // Polled, since the bar may update its selection after the page is already visible. The
    // selected index is turned back into a route through the same menu list, so the check does not
    // depend on the tab's position.
    ASSERT_TRUE(waitUntil([&] {
        return shell->bar()->selectedIndex() < entries.size() &&
               entries.at(shell->bar()->selectedIndex()).value("route").toString() == "accountMenu";
    })) << "the bar selects the tab of the page it opened";
    screenshot("account-menu-bottom-nav", "alias");
}

}  // namespace
}  // namespace mirrow::test
