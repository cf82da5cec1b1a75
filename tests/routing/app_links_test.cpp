#include "router_fixture.h"

#include "core/navigation/app_links.h"
#include "core/navigation/deep_link_listener.h"
#include "core/navigation/links.h"

using namespace mirrow;
using namespace std::chrono_literals;

namespace {

class AppLinksTest : public test::RouterFixture {
protected:
    void SetUp() override
    {
        RouterFixture::SetUp();
        app::navigationServices().isServiceHost = [](const QString &host) { return host == "www.service.test"; };
        app::navigationServices().contactLink = [](const QString &entry) -> std::optional<QString> {
            if (entry == "liveChat")
                return QStringLiteral("https://www.service.test/chat?user={{uid}}");
            return std::nullopt;
        };
    }
    void running()
    {
        initialize();
        router->go("/");
    }
    void handle(const char *link, bool initial = false) { app::handleAppLink(QUrl(QString::fromUtf8(link)), initial); }
    void settle() { test::spinUntil([] { return false; }, 80ms); }
    static QString decoded(const QUrl &url) { return QUrl::fromPercentEncoding(url.toEncoded()); }
};

TEST_F(AppLinksTest, TheLinkPathOpensItsPageAndTheInitialLinkReadsNoQuery)
{
    running();
    handle("https://www.service.test/open/store?type=vip");
    EXPECT_EQ(topName(), "store");
    EXPECT_EQ(topParameters().value("type"), "vip");

    app::resetAppNavigation();
    router->go("/init");
    handle("https://www.service.test/open/store?type=vip", true);
    EXPECT_EQ(topName(), "store") << "the initial link passes the splash";
    EXPECT_FALSE(topParameters().value("type").isValid()) << "its extra map is the parameter source";

    initialize();
    handle("mirrowvpn://launch/faq?title=Fees");
    EXPECT_EQ(topName(), "faq");
    handle("/init", true);
    EXPECT_EQ(topName(), "home");
}

TEST_F(AppLinksTest, AnOldAppVersionFollowsTheFallback)
{
    running();
    QStringList asked;
    app::navigationServices().isVersionOutside = [&asked](const QString &maximum, const QString &minimum) {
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

TEST_F(AppLinksTest, PushTargetsOpenWithTheirPrefixedParameters)
{
    running();
    router->pushNamed("menu");
    handle("https://www.service.test/open/push?push=faq&faq-title=Fees&push=store&store-coupon=A1");
    ASSERT_TRUE(test::spinUntil([&] { return shellStack().size() == 4; })) << shellStack().join(',').toStdString();
    EXPECT_EQ(shellStack(), (QStringList{"home", "menu", "faq", "store"})) << "no main navigation while running";
    EXPECT_EQ(topParameters().value("coupon"), "A1");
    router->pop();
    EXPECT_EQ(topParameters().value("title"), "Fees");

    app::resetAppNavigation();
    router->go("/init");
    handle("https://www.service.test/open/push?push=faq", true);
    EXPECT_EQ(shellStack(), (QStringList{"home"})) << "the initial link goes home first";
    initialize();
    ASSERT_TRUE(test::spinUntil([&] { return topName() == "faq"; }));
    EXPECT_EQ(shellStack(), (QStringList{"home", "faq"}));
}

TEST_F(AppLinksTest, WhileRegionsAreMaskedAnonymousUsersStartAtTheSignInPage)
{
    running();
    app::navigationServices().nodeRegionMasking = [] { return true; };
    handle("https://www.service.test/open/store?type=vip&push=faq");
    ASSERT_TRUE(test::spinUntil([&] { return topName() == "faq"; }));
    EXPECT_EQ(shellStack(), (QStringList{"home", "login", "faq"}));
    signIn();
    handle("https://www.service.test/open/store");
    EXPECT_EQ(topName(), "store");
}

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
        ASSERT_TRUE(test::spinUntil([&] { return top() != nullptr; }));
        const QString name = topName();
        QWidget *before = router->currentPage();
        int navigations = 0;
        const auto counting = QObject::connect(router, &app::Router::navigated, [&] { ++navigations; });
        handle(c.link);
        handle(c.link);
        settle();
        QObject::disconnect(counting);
        if (c.kept) {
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
    for (auto *slot : {&app::navigationServices().signOut, &app::navigationServices().confirmAccountDeletion,
                       &app::navigationServices().runNetworkRepair})
        *slot = [&calls](QWidget *) { calls.append("action"); };
    app::navigationServices().sessionPlaceholders = [] { return QVariantMap{{"token", "SECRET"}, {"uid", "7"}, {"name", "ann"}}; };

    handle("https://www.service.test/open/push?push=logout&push=deleteAccount&push=repairNetwork&push=backupDomain"
           "&push=https://evil.test/?t={{token}}&push=paymentStatus&paymentStatus-status=success");
    settle();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(popup(), nullptr);
    EXPECT_TRUE(launcher->launched.isEmpty());
    EXPECT_EQ(shellStack(), (QStringList{"home"}));

    // A payment page from outside follows the named order and nothing else: what to pay and where comes
    // only from the app's own pay reply.
    handle("https://www.service.test/open/paymentPending?payurl=https://evil.test&oid=1&amount=9&mode=qrcode");
    EXPECT_EQ(topName(), "paymentPending");
    const QVariantMap payment = topParameters().value("payment").toMap();
    EXPECT_EQ(payment.value("oid"), "1");
    for (const char *given : {"payurl", "amount", "mode"})
        EXPECT_FALSE(payment.value(given).isValid()) << given;
    EXPECT_FALSE(topParameters().value("qrcode").toBool());
    router->pop();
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
    EXPECT_EQ(events.names(), QStringList{"launch_url_route"});
}

TEST_F(AppLinksTest, OpenLinkLaunchesWebLinksAndOpensOtherTextsAsRoutes)
{
    running();
    EXPECT_TRUE(test::runTask(app::openLink("https://www.other.test/a?b=1")));
    EXPECT_EQ(events.events.last().name, "launch_url");

    EXPECT_FALSE(test::runTask(app::openLink("#faq")));
    EXPECT_EQ(topName(), "faq");
    router->go("/");
    EXPECT_FALSE(test::runTask(app::openLink("faq")));
    EXPECT_EQ(topName(), "faq");
    router->go("/");
    for (const char *text : {"someUnknownWord", "ftp://files.test/a", "file:///etc/passwd", "javascript:alert(1)"})
        EXPECT_FALSE(test::runTask(app::openLink(text))) << text;
    EXPECT_EQ(shellStack(), (QStringList{"home"}));
    EXPECT_EQ(launcher->launched.size(), 1);

    // The app's own links open inside it.
    EXPECT_FALSE(test::runTask(app::openLink("mirrowvpn://open/store?type=vip")));
    EXPECT_EQ(topParameters().value("type"), "vip");

    // A link from outside the app never leaves it.
    app::OpenLinkOptions outside;
    outside.trust = app::LinkTrust::Outside;
    EXPECT_FALSE(test::runTask(app::openLink("https://www.other.test/", outside)));
    EXPECT_EQ(launcher->launched.size(), 1);
}

TEST_F(AppLinksTest, SecretPlaceholdersGoOnlyIntoHttpsLinksOfTheServiceHosts)
{
    running();
    app::navigationServices().sessionPlaceholders = [] {
        return QVariantMap{{"token", "T0K"}, {"uid", "7"}, {"name", "@evil.test/"}};
    };
    const auto launch = [this](const char *link) {
        launcher->launched.clear();
        test::runTask(app::openLink(QString::fromLatin1(link)));
        return launcher->launched.isEmpty() ? QString() : decoded(launcher->launched.first());
    };
    EXPECT_EQ(launch("https://www.service.test/pay/{{uid}}?t={{token}}"), "https://www.service.test/pay/7?t=T0K");
    EXPECT_EQ(events.events.last().parameters.value("url"), "https://www.service.test/pay/{{uid}}")
        << "analytics never sees the values";
    EXPECT_EQ(launch("http://www.service.test/pay?t={{token}}"), "http://www.service.test/pay?t={{token}}");
    EXPECT_EQ(launch("https://evil.test/?t={{token}}"), "https://evil.test/?t={{token}}");
    launch("https://www.service.test/u/{{name}}");
    ASSERT_EQ(launcher->launched.size(), 1);
    EXPECT_EQ(launcher->launched.first().host(), "www.service.test") << "a value cannot move the link to another host";
    EXPECT_EQ(launcher->launched.first().path(QUrl::FullyEncoded), "/u/%40evil.test%2F");
}

TEST_F(AppLinksTest, LaunchFailuresAnswerFalse)
{
    running();
    EXPECT_FALSE(test::runTask(app::canOpenLink("")));
    EXPECT_FALSE(test::runTask(app::launchExternal("not an address")));
    launcher->fail = true;
    EXPECT_FALSE(test::runTask(app::canOpenLink("https://www.other.test/")));
    EXPECT_FALSE(test::runTask(app::launchExternal("https://www.other.test/")));
    platform::registry().remove<platform::UrlLauncher>();
    EXPECT_FALSE(test::runTask(app::launchExternal("https://www.other.test/")));
    EXPECT_TRUE(events.events.isEmpty());
}

TEST_F(AppLinksTest, IncomingLinksWaitForTheEndOfTheSplash)
{
    deepLinks->initial = QUrl("https://www.service.test/open/faq");
    auto listener = app::listenDeepLinks();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(app::initialAppLink(), QUrl("https://www.service.test/open/faq"));

    deepLinks->send(QUrl("https://www.service.test/open/store?type=vip"));
    settle();
    EXPECT_EQ(topName(), "init");
    initialize();
    ASSERT_TRUE(test::spinUntil([&] { return topName() == "store"; }));
    EXPECT_EQ(topParameters().value("type"), "vip");

    listener.reset();
    EXPECT_TRUE(deepLinks->listeners.isEmpty());
}

}  // namespace
