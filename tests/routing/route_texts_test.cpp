/*
 * Checks the text side of navigation with plain inputs and expected outputs: route spellings,
 * aliases with default parameters, which pages a link from outside may open, and how web addresses
 * are built or shortened. Most checks call one function and compare the returned text. Only the
 * config link test needs a fake navigation, whose configValue function stands in for the
 * configuration. No window, router or service is started, so the cases do not depend on each other
 * or on their order.
 */
#include <gtest/gtest.h>

#include "core/navigation/links.h"
#include "support/fake_navigation.h"
#include "core/navigation/open_route.h"
#include "core/navigation/outside_links.h"

using namespace mirrow;

namespace {

TEST(RouteTexts, NormalizeRouteNameMapsEachSpellingAndLeavesOthers)
{
    const std::pair<const char *, const char *> cases[] = {
        {"storefront", "storeFront"},       {"store-front", "storeFront"},     {"nodes-vip", "nodesVip"},
        {"nodesvip", "nodesVip"},           {"nodes-regular", "nodesRegular"}, {"account-manage", "accountManage"},
        {"plan-upgrade", "planUpgrade"},    {"store-vip", "storeVip"},         {"share-history", "shareHistory"},
        {"top-sites", "topSites"},          {"live-chat", "liveChat"},         {"telegram-group", "telegramGroup"},
        {"tourReset", "toursReset"},        {"tour-reset", "toursReset"},      {"toursreset", "toursReset"},
        {"bug-report", "bugReport"},        {"feature-request", "featureRequest"}, {"backup-domain", "backupDomain"},
        {"repair-network", "repairNetwork"}, {"coupon-center", "couponCenter"},
        // Exact and case-sensitive: everything else is returned as it is.
        {"StoreFront", "StoreFront"},       {"NODES-VIP", "NODES-VIP"},       {"faq", "faq"},
        {"", ""},                           {"https://x.test/a", "https://x.test/a"},
    };
    // The input is streamed into the message so that a failing row can be told from the others in
    // the table.
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(app::normalizeRouteName(QString::fromLatin1(input)), QString::fromLatin1(expected)) << input;
}

TEST(RouteTexts, AliasesCarryTheirDefaultParameters)
{
    // An alias stands for a shared route plus default parameters: nodesRegular becomes a route
    // with type=regular, and storeVip carries type=vip. A name without an alias gives an empty
    // optional, as storeFront does, although it is a name normalizeRouteName produces.
    EXPECT_EQ(app::routeAliasFor("nodesVip")->route, "nodes");
    EXPECT_EQ(app::routeAliasFor("nodesRegular")->defaults, (QVariantMap{{"type", "regular"}}));
    EXPECT_EQ(app::routeAliasFor("storeVip")->defaults, (QVariantMap{{"type", "vip"}}));
    EXPECT_FALSE(app::routeAliasFor("storeFront").has_value());
    for (const char *action : {"logout", "repairNetwork", "notice", "toursReset", "backupDomain", "deleteAccount"})
        EXPECT_TRUE(app::isRouteActionName(QString::fromLatin1(action))) << action;
    EXPECT_FALSE(app::isRouteActionName("store"));
}

TEST(OutsideLinks, OpenOnlyListedPagesWithTheirListedParameters)
{
    for (const char *refused : {"logout", "deleteAccount", "repairNetwork", "backupDomain", "paymentStatus",
                                "webPage", "giftCode", "unbind", "code", "https://x.test"})
        EXPECT_FALSE(app::outsideMayOpen(QString::fromLatin1(refused))) << refused;
    // Being an action does not decide the matter: notice and toursReset are action names and may
    // be opened from outside, while logout and deleteAccount are action names and are refused.
    for (const char *allowed : {"store", "faq", "register", "notice", "toursReset", "home"})
        EXPECT_TRUE(app::outsideMayOpen(QString::fromLatin1(allowed))) << allowed;

    EXPECT_EQ(app::outsideParameters("login", {{"name", "ann"}, {"password", "x"}, {"prev", "menu"}}),
              QVariantMap()) << "a link fills in no credentials";
    // Filtering works per parameter: payurl is dropped while type and coupon stay in their order,
    // the plus sign in a+b is kept as written, and the fragment is put back after the query.
    EXPECT_EQ(app::outsideLocation("/store", "type=vip&payurl=x&coupon=a+b", "top"), "/store?type=vip&coupon=a+b#top");
    EXPECT_EQ(app::outsideLocation("/paymentPending", "payurl=https%3A%2F%2Fevil.test&oid=o-1&amount=9&mode=qrcode", ""),
              "/paymentPending?oid=o-1")
        << "a link names the order to follow, never what to pay or where";
    // A refused page and an unknown path both fall back to the bare home path, and nothing of
    // their query is carried along. Home itself takes no parameters either, so x=1 is dropped.
    EXPECT_EQ(app::outsideLocation("/paymentStatus", "status=success&link=https%3A%2F%2Fevil.test", ""), "/");
    EXPECT_EQ(app::outsideLocation("/no/such/page", "", ""), "/");
    EXPECT_EQ(app::outsideLocation("/", "x=1", ""), "/");
}

TEST(LinkTexts, AnalyticsUrlCarriesNoQueryAndOnlyUnusualPorts)
{
    // Port 443 is the default for https and disappears, as 80 does for http, while 8443 stays.
    // Query and fragment go in each case, so token=s never reaches the result.
    EXPECT_EQ(app::launchedUrlForAnalytics(QUrl("https://www.site.test:443/help/a?token=s#x")), "https://www.site.test/help/a");
    EXPECT_EQ(app::launchedUrlForAnalytics(QUrl("https://www.site.test:8443/p?q=1")), "https://www.site.test:8443/p");
    EXPECT_EQ(app::launchedUrlForAnalytics(QUrl("http://site.test:80/")), "http://site.test/");
    EXPECT_EQ(app::launchedUrlForAnalytics(QUrl("mailto:help@site.test?subject=x")), "mailto://help@site.test");
}

TEST(LinkTexts, ConfigLinkJoinsEncodedParametersToTheTemplate)
{
    test::FakeNavigation navigation;
    // Two templates are known, one without and one with a query of its own; any other key has no
    // value.
    navigation.configValue = [](const QString &key) -> std::optional<QString> {
        if (key == "plain")
            return QStringLiteral("https://site.test/chat");
        if (key == "withQuery")
            return QStringLiteral("https://site.test/chat?lang=en");
        return std::nullopt;
    };
    // Parameters are encoded as form data: the space becomes a plus, the ampersand in the key %26
    // and the equals sign in the value %3D. They keep the order written here; sorting by key would
    // put a&b before name.
    EXPECT_EQ(app::buildConfigLink(navigation.navigation(), "plain", {{"name", "Ann Lee"}, {"a&b", "1=2"}}),
              "https://site.test/chat?name=Ann+Lee&a%26b=1%3D2");
    EXPECT_EQ(app::buildConfigLink(navigation.navigation(), "withQuery", {{"id", "7"}}),
              "https://site.test/chat?lang=en&id=7");
    // Without parameters the result is empty even though the template exists, and a key without a
    // template also gives an empty text. Callers can't tell the two apart by the result.
    EXPECT_EQ(app::buildConfigLink(navigation.navigation(), "plain", {}), "");
    EXPECT_EQ(app::buildConfigLink(navigation.navigation(), "missing", {{"id", "7"}}), "");
}

TEST(LinkTexts, GivenPlaceholdersAreFilledAndUnknownOnesStay)
{
    const QVariantMap values{{"uid", "42"}, {"{x}", "braced"}};
    EXPECT_EQ(app::fillGivenPlaceholders("a{{uid}}b{{other}}c", values), "a42b{{other}}c");
    // The outer two braces on each side are the marks, which leaves {x} as the key. Ending at the
    // first pair of closing braces would read the key as {x and find no value.
    EXPECT_EQ(app::fillGivenPlaceholders("{{{x}}}", values), "braced");
}

}  // namespace
