/*
 * Sends links through the app's link handling and checks what became of them: the page stack, the
 * addresses given to the launcher, the dialogs and the recorded events. The hooks on the fixture's
 * navigation object stand in for session, version check and account actions, and a test replaces
 * the ones it watches. Tests of a started program call running() first, while startup tests stay
 * on the splash until initialize(). Push targets and dialogs may appear later than the call, so
 * tests wait for them, or let time pass before claiming that nothing happened. What a link may do
 * hangs on the trust given along with it.
 */
#include "router_fixture.h"

#include "core/navigation/app_links.h"
#include "core/navigation/deep_link_listener.h"
#include "core/navigation/links.h"
#include "core/config/remote_config.h"
#include "ui/store/payment/checkout_reply.h"
#include "support/screenshots.h"
#include "ui/home/views/home_notice_bar.h"
#include "ui/shell/dialogs/dialog_layer.h"

using namespace mirrow;
using namespace std::chrono_literals;

namespace {

// Adds to the router fixture one service host and one configured contact link, the two things that
// decide whether an address is the service's own.
class AppLinksTest : public test::RouterFixture {
protected:
    void SetUp() override
    {
        RouterFixture::SetUp();
        navigation.isServiceHost = [](const QString &host) { return host == "www.service.test"; };
        // The address keeps a {{uid}} placeholder so that a test can see whether the session's
        // value was filled in. Entries other than liveChat are unconfigured and answer nullopt.
        navigation.contactLink = [](const QString &entry) -> std::optional<QString> {
            if (entry == "liveChat")
                return QStringLiteral("https://www.service.test/chat?user={{uid}}");
            return std::nullopt;
        };
    }
    void running()
    {
        // Links and push targets are held back until initialize(), so it has to come before the
        // first link; going to "/" then puts home alone at the bottom of the stack.
        initialize();
        router->go("/");
    }
    // The initial flag marks the link that started the program. Such a link may arrive on the
    // splash and is read differently from one that reaches a running program.
    void handle(const char *link, bool initial = false)
    {
        app::handleAppLink(navigation.navigation(), QUrl(QString::fromUtf8(link)), initial);
    }
    // The condition is never true, so this runs the event loop for the full 80 ms. It serves
    // checks that something does not happen, where there is no event to wait for.
    void settle() { test::spinUntil([] { return false; }, 80ms); }
    // QUrl encodes the braces of a placeholder, so {{uid}} would read %7B%7Buid%7D%7D. Decoding
    // lets a test compare with the link as it was written.
    static QString decoded(const QUrl &url) { return QUrl::fromPercentEncoding(url.toEncoded()); }
};

// For a running program the query becomes the page's parameters, so type=vip arrives. The same
// link as the initial one opens the store but drops its query.
TEST_F(AppLinksTest, TheLinkPathOpensItsPageAndTheInitialLinkReadsNoQuery)
{
    running();
    handle("https://www.service.test/open/store?type=vip");
    EXPECT_EQ(topName(), "store");
    EXPECT_EQ(topParameters().value("type"), "vip");

    // Undoes the initialize() of running(), so that the next link meets the program as it is at
    // startup.
    app::resetAppNavigation();
    router->go("/init");
    handle("https://www.service.test/open/store?type=vip", true);
    EXPECT_EQ(topName(), "store") << "the initial link passes the splash";
    EXPECT_FALSE(topParameters().value("type").isValid()) << "its extra map is the parameter source";

    initialize();
    // The page comes from the path alone: the host here is "launch" and not "open", yet /faq opens
    // with its title.
    handle("mirrowvpn://launch/faq?title=Fees");
    EXPECT_EQ(topName(), "faq");
    // A link that names the splash must not leave the user there; it ends on home.
    handle("/init", true);
    EXPECT_EQ(topName(), "home");
}

// A link outside its version bounds opens its fallback, or home when it names none. A fallback on
// a link within the bounds is ignored.
TEST_F(AppLinksTest, AnOldAppVersionFollowsTheFallback)
{
    running();
    QStringList asked;
    // Stands in for the version comparison and records its arguments as "maximum|minimum". A bound
    // the link does not give arrives empty, so max_version=1.0 alone is recorded as "1.0|". The
    // recorded list also proves that each link is asked about just once.
    navigation.isVersionOutside = [&asked](const QString &maximum, const QString &minimum) {
        asked.append(maximum + "|" + minimum);
        return maximum == "1.0" || minimum == "99.0";
    };
    handle("https://www.service.test/open/store?max_version=1.0&fallback=/faq");
    EXPECT_EQ(topName(), "faq");
    handle("https://www.service.test/open/store?min_version=99.0");
    EXPECT_EQ(topName(), "home");
    handle("https://www.service.test/open/store?min_version=1.0&fallback=/faq");
    EXPECT_EQ(topName(), "store");
    EXPECT_EQ(asked, (QStringList{"1.0|", "|99.0", "|1.0"}));
}

// Each push names a page to lay over the stack, and a parameter belongs to the page whose name
// stands before its dash: faq-title goes to faq as title, store-coupon to store as coupon.
TEST_F(AppLinksTest, PushTargetsOpenWithTheirPrefixedParameters)
{
    running();
    // The menu over home makes a reset visible: had the link gone home first, the menu would be
    // missing from the stack.
    router->pushNamed("menu");
    handle("https://www.service.test/open/push?push=faq&faq-title=Fees&push=store&store-coupon=A1");
    ASSERT_TRUE(test::spinUntil([&] { return shellStack().size() == 4; })) << shellStack().join(',').toStdString();
    EXPECT_EQ(shellStack(), (QStringList{"home", "menu", "faq", "store"})) << "no main navigation while running";
    EXPECT_EQ(topParameters().value("coupon"), "A1");
    // Taking the store away uncovers faq, which shows that each page kept its own parameters.
    router->pop();
    EXPECT_EQ(topParameters().value("title"), "Fees");

    app::resetAppNavigation();
    router->go("/init");
    handle("https://www.service.test/open/push?push=faq", true);
    EXPECT_EQ(shellStack(), (QStringList{"home"})) << "the initial link goes home first";
    // At startup the targets wait: the link brings home at once, and faq follows only after
    // initialize().
    initialize();
    ASSERT_TRUE(test::spinUntil([&] { return topName() == "faq"; }));
    EXPECT_EQ(shellStack(), (QStringList{"home", "faq"}));
}

// For a user who is not signed in, the sign-in page takes the place of the store, but the push
// target still opens above it. Once signed in, the same path opens the store although masking is
// still on.
TEST_F(AppLinksTest, WhileRegionsAreMaskedAnonymousUsersStartAtTheSignInPage)
{
    running();
    navigation.nodeRegionMasking = [] { return true; };
    handle("https://www.service.test/open/store?type=vip&push=faq");
    ASSERT_TRUE(test::spinUntil([&] { return topName() == "faq"; }));
    EXPECT_EQ(shellStack(), (QStringList{"home", "login", "faq"}));
    signIn();
    handle("https://www.service.test/open/store");
    EXPECT_EQ(topName(), "store");
}

// The page name matches but its parameters differ, so the page is replaced. The way leads over
// home, which is on top right after the call, and the store is built afresh a moment later.
TEST_F(AppLinksTest, ALinkToTheShowingPageBuildsItAgainWithTheLinkParameters)
{
    running();
    router->pushNamed("store", QVariantMap{{"type", "regular"}});
    QWidget *before = router->currentPage();
    handle("https://www.service.test/open/store?type=vip");
    EXPECT_EQ(topName(), "home");
    ASSERT_TRUE(test::spinUntil([&] { return topName() == "store"; }));
    EXPECT_NE(router->currentPage(), before);
    EXPECT_EQ(topParameters().value("type"), "vip");
}

// A second launch hands its link over: one that names the page on top, as it is shown, leaves that very
// page (its pop-ups and reads are not done again); any other link still navigates.
TEST_F(AppLinksTest, ALinkToThePageOnTopAsShownKeepsThatPage)
{
    // A link keeps the page only if name and parameters both match: title=Fees over title=Fees
    // stays, title=Other opens faq anew. A link without a path means home. The last case names
    // home, which is showing, but its push still has to open.
    const struct {
        const char *shown;  // a location pushed over home; none: home itself
        const char *link;
        bool kept;
        const char *opens = "about";  // the page a link that navigates opens
    } cases[] = {
        {nullptr, "mirrowvpn://open/home", true},
        {nullptr, "mirrowvpn://open", true},
        {nullptr, "https://www.service.test/open/home", true},
        {"/about", "mirrowvpn://open/about", true},
        {"/faq?title=Fees", "mirrowvpn://open/faq?title=Fees", true},
        {"/faq?title=Fees", "mirrowvpn://open/faq?title=Other", false, "faq"},
        {nullptr, "mirrowvpn://open/about", false},
        {nullptr, "mirrowvpn://open/home?push=about", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        running();
        if (c.shown)
            router->push(QString::fromLatin1(c.shown));
        // The page must stand before its name and pointer are taken, as they are the measure for
        // "kept".
        ASSERT_TRUE(test::spinUntil([&] { return top() != nullptr; }));
        const QString name = topName();
        QWidget *before = router->currentPage();
        int navigations = 0;
        // The counter lives for one round only and is captured by reference, so the connection is
        // cut at the end of the round; otherwise the next round's navigation would write to a
        // variable that is gone.
        const auto counting = QObject::connect(router, &app::Router::navigated, [&] { ++navigations; });
        // The link is sent twice because a repeated delivery must end the same way: a kept page
        // stays kept, and a link that navigates still ends on its own page.
        handle(c.link);
        handle(c.link);
        settle();
        QObject::disconnect(counting);
        if (c.kept) {
            // The same widget, and no navigation signal, shows that the page was neither rebuilt
            // nor left and opened again.
            EXPECT_EQ(router->currentPage(), before);
            EXPECT_EQ(topName(), name);
            EXPECT_EQ(navigations, 0);
        } else {
            EXPECT_GT(navigations, 0);
            EXPECT_EQ(topName(), QLatin1String(c.opens));
        }
    }
}

TEST_F(AppLinksTest, LinksFromOutsideOpenNoActionNoOutsideLinkAndNoSecrets)
{
    running();
    QStringList calls;
    // The three hooks share one recorder, since here it only matters that none of them runs.
    for (auto *slot : {&navigation.signOut, &navigation.confirmAccountDeletion,
                       &navigation.runNetworkRepair})
        *slot = [&calls](QWidget *) { calls.append("action"); };
    navigation.sessionPlaceholders = [] { return QVariantMap{{"token", "SECRET"}, {"uid", "7"}, {"name", "ann"}}; };

    handle("https://www.service.test/open/push?push=logout&push=deleteAccount&push=repairNetwork&push=backupDomain"
           "&push=https://evil.test/?t={{token}}&push=paymentStatus&paymentStatus-status=success");
    // Push targets open after the call returns, so without this wait the checks below would pass
    // before anything had a chance to happen.
    settle();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(popup(), nullptr);
    EXPECT_TRUE(launcher->launched.isEmpty());
    EXPECT_EQ(shellStack(), (QStringList{"home"}));

    // A payment page from outside follows the named order and nothing else: what to pay and where comes
    // only from the app's own pay reply.
    handle("https://www.service.test/open/paymentPending?payurl=https://evil.test&oid=1&amount=9&mode=qrcode");
    EXPECT_EQ(topName(), "paymentPending");
    // The order travels as a map under "payment". Of the link's four values only oid gets into it,
    // and mode=qrcode does not switch on the page's qrcode parameter either.
    const QVariantMap payment = topParameters().value("payment").toMap();
    EXPECT_EQ(payment.value("oid"), "1");
    for (const char *given : {"payurl", "amount", "mode"})
        EXPECT_FALSE(payment.value(given).isValid()) << given;
    EXPECT_FALSE(topParameters().value("qrcode").toBool());
    router->pop();
    // A payment result is not taken from a link: instead of the success page, home is showing.
    handle("https://www.service.test/open/paymentStatus?status=success&link=https://evil.test");
    EXPECT_EQ(topName(), "home");
    handle("https://www.service.test/open/login?name=ann&password=hunter2");
    EXPECT_EQ(topName(), "login");
    EXPECT_FALSE(topParameters().value("name").isValid()) << "a link fills in no account";
    EXPECT_FALSE(topParameters().value("password").isValid());

    // A configured contact link opens, but without the session's values.
    handle("https://www.service.test/open/push?push=liveChat");
    ASSERT_TRUE(test::spinUntil([&] { return !launcher->launched.isEmpty(); }));
    EXPECT_EQ(decoded(launcher->launched.first()), "https://www.service.test/chat?user={{uid}}");
    // The list covers the whole test so far, so it also shows that none of the refused links was
    // recorded as launched.
    EXPECT_EQ(navigation.eventNames(), QStringList{"launch_url_route"});
}

// However often outside links (or pushes, which open the same way) ask for a dialog, one shows.
TEST_F(AppLinksTest, ALinkDeliveredManyTimesShowsOneDialogOfItsKind)
{
    running();
    struct Case {
        const char *name;
        const char *link;
        const char *closeButton;
    };
    const Case cases[] = {
        {"notice", "mirrowvpn://open/push?push=notice", "popup_dismiss_button"},
        {"tours-reset", "mirrowvpn://open/push?push=toursReset", "confirm_cancel_button"},
        {"notice-twice-in-one-link", "https://www.service.test/open/push?push=notice&push=notice", "popup_dismiss_button"},
    };
    // Searches the whole widget tree but counts only dialogs in an open layer, so a dialog that
    // still exists outside one does not spoil the count.
    const auto openDialogs = [this] {
        int open = 0;
        for (QWidget *dialog : host->findChildren<QWidget *>())
            if ((dialog->objectName() == "appDialog" || dialog->objectName() == "confirmDialog") &&
                app::isInOpenDialogLayer(dialog))
                ++open;
        return open;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        // Twenty deliveries follow one another without a wait, so later ones arrive while the
        // first dialog may still be on its way.
        for (int i = 0; i < 20; ++i)
            handle(c.link);
        settle();
        EXPECT_EQ(openDialogs(), 1);
        test::saveScreenshot(host.get(), QStringLiteral("links-one-dialog-") + QString::fromLatin1(c.name));
        click(c.closeButton);
        // The dialog must be gone before the link is sent again, because an open one would keep
        // the next from showing.
        ASSERT_TRUE(test::spinUntil([&] { return openDialogs() == 0; }));
        // Once closed, the next link shows it again.
        handle(c.link);
        settle();
        EXPECT_EQ(openDialogs(), 1);
        click(c.closeButton);
        ASSERT_TRUE(test::spinUntil([&] { return openDialogs() == 0; }));
    }
}

// The answer is true only when the text was handed to the launcher. Opening a page inside the app
// answers false, just like a text that leads nowhere, so the page stack has to tell these two
// apart.
TEST_F(AppLinksTest, OpenLinkLaunchesWebLinksAndOpensOtherTextsAsRoutes)
{
    running();
    app::OpenLinkOptions own;
    own.trust = app::LinkTrust::App;
    EXPECT_TRUE(test::runTask(app::openLink(navigation.navigation(), "https://www.other.test/a?b=1", own)));
    EXPECT_EQ(navigation.events.last().name, "launch_url");

    EXPECT_FALSE(test::runTask(app::openLink(navigation.navigation(), "#faq", own)));
    EXPECT_EQ(topName(), "faq");
    // Back to home, so that the next check cannot pass on the faq page left by "#faq".
    router->go("/");
    EXPECT_FALSE(test::runTask(app::openLink(navigation.navigation(), "faq", own)));
    EXPECT_EQ(topName(), "faq");
    router->go("/");
    // Unknown words and schemes other than web links neither open a page nor reach the launcher;
    // the count of 1 below is still the first web link.
    for (const char *text : {"someUnknownWord", "ftp://files.test/a", "file:///etc/passwd", "javascript:alert(1)"})
        EXPECT_FALSE(test::runTask(app::openLink(navigation.navigation(), text, own))) << text;
    EXPECT_EQ(shellStack(), (QStringList{"home"}));
    EXPECT_EQ(launcher->launched.size(), 1);

    // The app's own links open inside it.
    EXPECT_FALSE(test::runTask(app::openLink(navigation.navigation(), "mirrowvpn://open/store?type=vip", own)));
    EXPECT_EQ(topParameters().value("type"), "vip");

    // A link from outside the app never leaves it.
    app::OpenLinkOptions outside;
    outside.trust = app::LinkTrust::Outside;
    EXPECT_FALSE(test::runTask(app::openLink(navigation.navigation(), "https://www.other.test/", outside)));
    EXPECT_EQ(launcher->launched.size(), 1);
}

// Placeholders are filled only when the link is https and its host is the service's. Changing
// either one, http or another host, sends the link out with its placeholders as written.
TEST_F(AppLinksTest, SecretPlaceholdersGoOnlyIntoHttpsLinksOfTheServiceHosts)
{
    running();
    navigation.sessionPlaceholders = [] {
        return QVariantMap{{"token", "T0K"}, {"uid", "7"}, {"name", "@evil.test/"}};
    };
    // Clears the recorder first so that the address returned belongs to this link. An empty string
    // means nothing was launched.
    const auto launch = [this](const char *link) {
        launcher->launched.clear();
        app::OpenLinkOptions own;
        own.trust = app::LinkTrust::App;
        test::runTask(app::openLink(navigation.navigation(), QString::fromLatin1(link), own));
        return launcher->launched.isEmpty() ? QString() : decoded(launcher->launched.first());
    };
    EXPECT_EQ(launch("https://www.service.test/pay/{{uid}}?t={{token}}"), "https://www.service.test/pay/7?t=T0K");
    // The event gets the link before filling and without its query, so uid 7 and the token are
    // both absent from it.
    EXPECT_EQ(navigation.events.last().parameters.value("url"), "https://www.service.test/pay/{{uid}}")
        << "analytics never sees the values";
    EXPECT_EQ(launch("http://www.service.test/pay?t={{token}}"), "http://www.service.test/pay?t={{token}}");
    EXPECT_EQ(launch("https://evil.test/?t={{token}}"), "https://evil.test/?t={{token}}");
    launch("https://www.service.test/u/{{name}}");
    ASSERT_EQ(launcher->launched.size(), 1);
    EXPECT_EQ(launcher->launched.first().host(), "www.service.test") << "a value cannot move the link to another host";
    // The value's "@" and "/" are encoded as %40 and %2F before they go in, so the name stays one
    // piece of the path.
    EXPECT_EQ(launcher->launched.first().path(QUrl::FullyEncoded), "/u/%40evil.test%2F");
}

TEST_F(AppLinksTest, LaunchFailuresAnswerFalse)
{
    running();
    app::LaunchOptions own;
    own.trust = app::LinkTrust::App;
    // Neither an empty text nor one that is no address gets as far as being opened; both answer
    // false instead of failing the call.
    EXPECT_FALSE(test::runTask(app::canOpenLink("")));
    EXPECT_FALSE(test::runTask(app::launchExternal(navigation.navigation(), "not an address", own)));
    launcher->fail = true;
    EXPECT_FALSE(test::runTask(app::canOpenLink("https://www.other.test/")));
    EXPECT_FALSE(test::runTask(app::launchExternal(navigation.navigation(), "https://www.other.test/", own)));
    // Now there is no launcher at all, which must read the same as one that fails. This comes
    // last, as nothing can be launched afterwards.
    platform::registry().remove<platform::UrlLauncher>();
    EXPECT_FALSE(test::runTask(app::launchExternal(navigation.navigation(), "https://www.other.test/", own)));
    // Only a launch that worked is recorded, so three failed ones leave no event.
    EXPECT_TRUE(navigation.events.isEmpty());
}

// A link no program opened is told to the user with its address, never with the session's secrets in it.
TEST_F(AppLinksTest, ALinkThatOpensNothingIsToldWithItsAddress)
{
    running();
    navigation.sessionPlaceholders = [] { return QVariantMap{{"token", "T0K"}, {"uid", "7"}}; };
    QStringList told;
    navigation.linkNotOpened = [&told](const QString &address) { told.append(address); };
    // The launcher still answers but reports that nothing opened. This differs from fail, where
    // the call itself goes wrong; both must lead to the message.
    launcher->opens = false;
    app::LaunchOptions own;
    own.trust = app::LinkTrust::App;
    // In the service's link the whole entry t={{token}} is dropped, neither filled nor shown,
    // while lang=en stays. Addresses without placeholders are told unchanged.
    const struct {
        const char *link;
        const char *told;
    } cases[] = {
        {"https://www.other.test/help?a=1", "https://www.other.test/help?a=1"},
        {"https://www.service.test/chat?t={{token}}&lang=en", "https://www.service.test/chat?lang=en"},
        {"mailto:help@service.test", "mailto:help@service.test"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        told.clear();
        EXPECT_FALSE(test::runTask(app::launchExternal(navigation.navigation(), QString::fromLatin1(c.link), own)));
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first(), QString::fromLatin1(c.told));
        EXPECT_FALSE(told.first().contains("T0K"));
    }
    told.clear();
    launcher->fail = true;
    EXPECT_FALSE(test::runTask(app::launchExternal(navigation.navigation(), "https://www.other.test/", own)));
    EXPECT_EQ(told, QStringList{"https://www.other.test/"}) << "a launcher that fails opened nothing either";
    launcher->fail = false;
    launcher->opens = true;
    told.clear();
    EXPECT_TRUE(test::runTask(app::launchExternal(navigation.navigation(), "https://www.other.test/", own)));
    EXPECT_TRUE(told.isEmpty()) << "an address that opened is not told";
}

// What a link may do follows who it comes from; one that says nothing of its origin counts as from outside.
// Only the app's own links start the actions that sign out, delete the account or repair the network.
TEST_F(AppLinksTest, OnlyTheAppsOwnLinksStartAccountAndNetworkActions)
{
    running();
    QStringList calls;
    navigation.signOut = [&](QWidget *) { calls.append("logout"); };
    navigation.confirmAccountDeletion = [&](QWidget *) { calls.append("deleteAccount"); };
    navigation.runNetworkRepair = [&](QWidget *) { calls.append("repair"); };
    navigation.sessionPlaceholders = [] { return QVariantMap{{"token", "T0K"}}; };
    struct Case {
        const char *source;
        std::optional<app::LinkTrust> trust;  // none: the options' default
        bool actions;
        bool launches;
        // The address expected at the launcher. It is empty for the sources that may launch
        // nothing and is not compared there.
        const char *serviceLink;  // what the service's own https link with a secret becomes
    };
    // Each step allows more than the one before: outside links launch nothing, configured ones
    // launch with {{token}} left as it is, the service's get T0K filled in, and only the app's own
    // also start the actions.
    const Case cases[] = {
        {"a link of unknown origin", std::nullopt, false, false, ""},
        {"a deep link's target", app::LinkTrust::Outside, false, false, ""},
        {"a configured link a banner or push asked for", app::LinkTrust::ConfiguredForOutside, false, true,
         "https://www.service.test/a?t={{token}}"},
        {"the service's notice, payment address or HTML", app::LinkTrust::Service, false, true,
         "https://www.service.test/a?t=T0K"},
        {"the app's own menu", app::LinkTrust::App, true, true, "https://www.service.test/a?t=T0K"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        calls.clear();
        launcher->launched.clear();
        // Without a trust the options stay as they are built, so the first row tests the default
        // itself and breaks if it is ever loosened.
        app::OpenLinkOptions options;
        if (c.trust)
            options.trust = *c.trust;
        for (const char *action : {"logout", "deleteAccount", "repairNetwork"})
            test::runTask(app::openLink(navigation.navigation(), QString::fromLatin1(action), options));
        settle();
        if (c.actions) {
            // Three actions were asked for but only two are recorded: the network repair shows a
            // dialog first, and as that is dismissed below, its hook never runs.
            EXPECT_EQ(calls, (QStringList{"logout", "deleteAccount"}));
            EXPECT_NE(popup(), nullptr) << "the repair asks first";
            click("popup_dismiss_button");
            test::spinUntil([&] { return popup() == nullptr; });
        } else {
            EXPECT_TRUE(calls.isEmpty());
            EXPECT_EQ(popup(), nullptr);
        }
        test::runTask(
            app::openLink(navigation.navigation(), QStringLiteral("https://www.service.test/a?t={{token}}"), options));
        if (c.launches) {
            ASSERT_EQ(launcher->launched.size(), 1);
            EXPECT_EQ(decoded(launcher->launched.first()), c.serviceLink);
        } else {
            EXPECT_TRUE(launcher->launched.isEmpty());
        }
        app::LaunchOptions launch;
        if (c.trust)
            launch.trust = *c.trust;
        const QString other = QStringLiteral("https://www.other.test/");
        // launchExternal is checked by itself, as it takes its own options and must follow the
        // same trust without openLink in front of it.
        EXPECT_EQ(test::runTask(app::launchExternal(navigation.navigation(), other, launch)), c.launches);
    }
}

// The service's own texts open in the app only what outside links may: a notice bar's link or a pay reply's
// address reading an account action starts none of them, while their web links still open, with the
// session's values for the service's own hosts.
TEST_F(AppLinksTest, TheServicesNoticeBarAndPaymentAddressStartNoAccountAction)
{
    running();
    QStringList calls;
    for (auto *slot : {&navigation.signOut, &navigation.confirmAccountDeletion,
                       &navigation.runNetworkRepair})
        *slot = [&calls](QWidget *) { calls.append("action"); };
    navigation.sessionPlaceholders = [] { return QVariantMap{{"token", "T0K"}}; };
    // Puts the link into the remote configuration before building the bar and then clicks it like
    // a user. The bar is owned here and destroyed on return, before the page it was built on is
    // left.
    const auto tapNoticeBar = [this](const char *link) {
        app::RemoteConfig::instance().replace({{"home_notice_bar", QStringLiteral("Read me")},
                                               {"home_notice_bar_link", QString::fromLatin1(link)}});
        std::unique_ptr<QWidget> bar(app::homeNoticeBar(router->currentPage()));
        ASSERT_TRUE(bar);
        bar->resize(400, app::HomeNoticeBar::kHeightPx);
        bar->show();
        QTest::mouseClick(bar.get(), Qt::LeftButton);
        settle();
    };
    for (const char *action : {"logout", "deleteAccount", "repairNetwork"}) {
        SCOPED_TRACE(action);
        tapNoticeBar(action);
        // The reply carries the action's name where a payment address belongs, so it goes the way
        // a real address would and must still start nothing.
        app::handleCheckoutReply({{"payurl", QString::fromLatin1(action)}, {"oid", QStringLiteral("9")}}, QStringLiteral("alipay"),
                                 std::nullopt, router->currentPage());
        settle();
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_EQ(popup(), nullptr);
        // Brings each round back to home, whatever page the reply has put on top.
        router->go("/");
        settle();
    }
    tapNoticeBar("https://www.service.test/a?t={{token}}");
    // The launcher was not cleared during the rounds above, so a count of one also shows that none
    // of the action names was launched.
    ASSERT_EQ(launcher->launched.size(), 1);
    EXPECT_EQ(decoded(launcher->launched.first()), "https://www.service.test/a?t=T0K");
    // The configuration is one shared instance, so the notice bar's values would otherwise reach
    // the tests that follow.
    app::RemoteConfig::instance().reset();
}

TEST_F(AppLinksTest, IncomingLinksWaitForTheEndOfTheSplash)
{
    // The starting address has to be set before listening begins, as it is already there when the
    // program comes up.
    deepLinks->initial = QUrl("https://www.service.test/open/faq");
    auto listener = app::listenDeepLinks(navigation.navigation());
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(app::initialAppLink(), QUrl("https://www.service.test/open/faq"));

    // Arrives during the splash and is held, not dropped: the splash stays on top until
    // initialize(), and then the store opens with its parameters.
    deepLinks->send(QUrl("https://www.service.test/open/store?type=vip"));
    settle();
    EXPECT_EQ(topName(), "init");
    initialize();
    ASSERT_TRUE(test::spinUntil([&] { return topName() == "store"; }));
    EXPECT_EQ(topParameters().value("type"), "vip");

    // The listener object owns the subscription: destroying it takes it off the source, so no link
    // can reach navigation afterwards.
    listener.reset();
    EXPECT_TRUE(deepLinks->listeners.isEmpty());
}

}  // namespace
