// The rules of web contents, placements, the background job and the deletion confirmation, case by case.
#include "core/navigation/root_view.h"
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "api/account/deletion_ui.h"
#include "api/content/content_placements.h"
#include "api/content/faq_top_sites.h"
#include "api/content/web_contents.h"
#include "api/hosts/host_registry.h"
#include "background/background_job.h"
#include "core/config/remote_config.h"
#include "core/identity/app_identity.h"

namespace mirrow::test {
namespace {

// The name column becomes the last part of each generated test's name, so it must be non-empty,
// unique within its table and made of letters, digits or underscores; googletest rejects the suite
// otherwise.
template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row> &info)
{
    return info.param.name;
}

// Text that does not parse gives an empty object instead of an error, so a typo in a literal turns
// a row into the case of an item without fields.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

class ContentRules : public ::testing::Test {
protected:
    // Hosts, configuration, placements and identity are process-wide. They are cleared first and
    // only then filled with the values the expectations spell out: app mirrow, channel seo-cn,
    // language zh_hans. The API mode is recomputed last, once the base URL it follows is in place.
    void SetUp() override
    {
        app::HostRegistry::instance().reset();
        app::RemoteConfig::instance().reset();
        app::ContentPlacements::reset();
        app::AppIdentity::setApp(QStringLiteral("mirrow"));
        app::AppIdentity::setChannel(QStringLiteral("seo-cn"));
        app::AppIdentity::setLang(QStringLiteral("zh_hans"));
        app::HostRegistry::instance().setBaseUrl(QStringLiteral("https://api.example.com"));
        app::HostRegistry::instance().recomputeApiMode();
    }
    // The language outlives the fixture, so it goes back to en for whatever test runs next in the
    // same process.
    void TearDown() override
    {
        app::HostRegistry::instance().reset();
        app::RemoteConfig::instance().reset();
        app::ContentPlacements::reset();
        app::AppIdentity::setLang(QStringLiteral("en"));
    }
};

TEST_F(ContentRules, LinksGoThroughTheContentProxyOrTheOfficialSite)
{
    // A plain path is appended to the base URL plus the proxy prefix. An internal: link also gets
    // a language segment in front of its path, with zh_hans written as zh-hans.
    EXPECT_EQ(app::resolveContentLinks(QJsonValue("/help/a")), "https://api.example.com/proxy/web-content/help/a");
    EXPECT_EQ(app::resolveContentLinks(QJsonValue("internal:help/a")),
              "https://api.example.com/proxy/web-content/zh-hans/help/a");
    // A null value yields no link at all, which callers have to tell apart from a resolved one.
    EXPECT_FALSE(app::resolveContentLinks(QJsonValue()));

    // Only the host part of the configured domain counts, the path after it is dropped. With an
    // official site set, the internal: link loses its language segment too, so both forms end at
    // the same address.
    app::RemoteConfig::instance().derived().officialWebDomain = QStringLiteral("www.example.org/ignored");
    EXPECT_EQ(app::resolveContentLinks(QJsonValue("/help/a")), "https://www.example.org/help/a");
    EXPECT_EQ(app::resolveContentLinks(QJsonValue("internal:help/a")), "https://www.example.org/help/a");
    EXPECT_EQ(app::resolveContentLinks(QJsonValue("/logo.png"), false, false),
              "https://api.example.com/proxy/web-content/logo.png")
        << "a link that does not prefer the official site keeps the proxy";
    // With the second argument true the value is treated as HTML and rewritten in place: the href
    // moves to the official site while the img src stays on the proxy, even though a domain is
    // configured.
    EXPECT_EQ(app::resolveContentLinks(QJsonValue(R"(<a href="/x"><img src="/i.png"></a>)"), true),
              R"(<a href="https://www.example.org/x"><img src="https://api.example.com/proxy/web-content/i.png"></a>)");
}

// One delivered item as JSON text with the answers of two independent filters. An item is wanted
// only if it passes the app filter and is not excluded for the channel.
struct FilterRow {
    const char *name;
    const char *item;
    bool passesApp;
    bool excluded;
};

// Read against the fixture's app mirrow and channel seo-cn. Lists are split at | and one match is
// enough; MIRROW matches because case is ignored. In channel patterns * stands for a run of
// characters and ? for a single one, so seo-c? covers seo-cn, while beta in the same list changes
// nothing.
const FilterRow kFilterRows[] = {
    {"noApps", R"({})", true, false},
    {"emptyApps", R"({"field_apps": ""})", true, false},
    {"otherAppsOnly", R"({"field_apps": "other|third"})", false, false},
    {"listsThisApp", R"({"field_apps": "Other|MIRROW"})", true, false},
    {"exactChannel", R"({"field_exclude_channels": "beta|seo-cn"})", true, true},
    {"wildcardChannel", R"({"field_exclude_channels": "seo-*"})", true, true},
    {"singleCharacterWildcard", R"({"field_exclude_channels": "seo-c?"})", true, true},
    {"otherChannel", R"({"field_exclude_channels": "store"})", true, false},
};

class ContentFilters : public ContentRules, public ::testing::WithParamInterface<FilterRow> {};

TEST_P(ContentFilters, SkipItemsForOtherAppsAndExcludedChannels)
{
    const QJsonObject item = json(GetParam().item);
    EXPECT_EQ(app::passesAppFilter(item), GetParam().passesApp);
    EXPECT_EQ(app::excludedForChannel(item), GetParam().excluded);
}

INSTANTIATE_TEST_SUITE_P(Items, ContentFilters, ::testing::ValuesIn(kFilterRows), rowName<FilterRow>);

// Three items pin the grouping. The first loses its tags and yields the categories news and tools,
// the blank one between the bars being dropped. The second becomes equal to it in title and link,
// so featured keeps one entry while news keeps both. The third belongs to another app and would
// otherwise make news three long.
TEST_F(ContentRules, TopSitesAreListedUnderFeaturedOnceAndUnderEachCategory)
{
    QJsonArray items;
    items.append(json(R"({"title": "<b>News</b>", "promote": "On", "field_category": " news |  | tools ",
                          "field_links": "/n|/other"})"));
    items.append(json(R"({"title": "News", "promote": "1", "field_category": "news", "field_links": "/n"})"));
    items.append(json(R"({"title": "Elsewhere", "field_apps": "other", "field_category": "news"})"));
    const QVariantMap categories = app::topSiteCategories(items);
    // A QVariantMap returns its keys sorted, so this compares the set of categories and says
    // nothing about the order they were added in.
    EXPECT_EQ(categories.keys(), (QStringList{"featured", "news", "tools"}));
    EXPECT_EQ(categories.value("featured").toList().size(), 1) << "the same title and link once";
    EXPECT_EQ(categories.value("news").toList().size(), 2);
    const QVariantMap first = categories.value("tools").toList().value(0).toMap();
    EXPECT_EQ(first.value("title"), "News");
    EXPECT_EQ(first.value("field_links"), "https://api.example.com/proxy/web-content/n") << "only the part before |";
}

// Links arrive as text holding JSON objects separated by commas, without the brackets of an array.
// Q1 covers two readable links, Q2 text that cannot be parsed, Q3 no links.
TEST_F(ContentRules, FaqLinksAreReadAsAListAndBrokenOnesStayAsDelivered)
{
    QJsonArray items;
    items.append(json(R"({"title": "Q1", "field_category": "<i>Basics</i>",
                          "field_links": "{\"uri\": \"/a\", \"title\": \"<b>A</b>\"},{\"uri\": \"internal:b\"}"})"));
    items.append(json(R"({"title": "Q2", "field_category": "Basics", "field_links": "{broken"})"));
    items.append(json(R"({"title": "Q3", "field_category": "Other", "field_links": ""})"));
    const QVariantMap categories = app::faqCategories(items);
    const QVariantList basics = categories.value("Basics").toList();
    // Q1 and Q2 share a category only once the tags around Basics are stripped. The assertion also
    // protects the at() calls below, which must not go past the end of the list.
    ASSERT_EQ(basics.size(), 2);
    const QVariantList links = basics.at(0).toMap().value("field_links").toList();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links.at(0).toMap().value("title"), "A");
    EXPECT_EQ(links.at(1).toMap().value("uri"), "https://api.example.com/proxy/web-content/zh-hans/b");
    // Unreadable links are left as the original string, so whoever uses field_links must expect
    // either a list, a string or a null value.
    EXPECT_EQ(basics.at(1).toMap().value("field_links"), "{broken");
    EXPECT_TRUE(categories.value("Other").toList().at(0).toMap().value("field_links").isNull()) << "an empty text gives none";
}

// A delivered item and what loading makes of it. For rows that are not loaded the two numbers are
// mere fillers, as the test returns before comparing them.
struct LoadRow {
    const char *name;
    const char *item;
    bool loaded;
    qint64 frequency;
    qint64 displayTime;
};

// A row is refused for its type, a minimum version above the app's, another app or an excluded
// channel. Among loaded rows a missing, zero, negative or unreadable frequency becomes 1, so that
// the item still gets a turn, and a missing, negative or unreadable display time becomes 0.
// Numbers are accepted both as text and as JSON numbers: "4" gives 4 and -3 gives 1.
const LoadRow kLoadRows[] = {
    {"text", R"({"field_type": "text", "field_region": "home_footer"})", true, 1, 0},
    {"video", R"({"field_type": "video"})", false, 0, 0},
    {"adNetwork", R"({"field_type": "admob"})", false, 0, 0},
    {"tooNewForThisApp", R"({"field_type": "image", "field_min_version": "999.0.0"})", false, 0, 0},
    {"otherApp", R"({"field_type": "image", "field_apps": "other"})", false, 0, 0},
    {"excludedChannel", R"({"field_type": "image", "field_exclude_channels": "seo*"})", false, 0, 0},
    {"zeroFrequency", R"({"field_type": "text", "field_frequency": "0", "field_display_time": "-5"})", true, 1, 0},
    {"negativeFrequency", R"({"field_type": "text", "field_frequency": -3, "field_display_time": "7"})", true, 1, 7},
    {"wordFrequency", R"({"field_type": "text", "field_frequency": "abc", "field_display_time": "x"})", true, 1, 0},
    {"weight", R"({"field_type": "image_media", "field_frequency": "4"})", true, 4, 0},
};

class PlacementLoading : public ContentRules, public ::testing::WithParamInterface<LoadRow> {};

TEST_P(PlacementLoading, KeepsOnlyItemsForThisAppWithSaneWeightsAndTimes)
{
    const std::optional<QJsonObject> item = app::ContentPlacements::placementItemFrom(json(GetParam().item));
    // Compared before the early return, so a refused item passes only where the row expects the
    // refusal.
    ASSERT_EQ(item.has_value(), GetParam().loaded);
    if (!item)
        return;
    // QJsonValue::toInteger gives 0 for a string, so the weight row reaches 4 only if loading has
    // stored a real number in place of the delivered text.
    EXPECT_EQ(item->value("field_frequency").toInteger(), GetParam().frequency);
    EXPECT_EQ(item->value("field_display_time").toInteger(), GetParam().displayTime);
    // None of the rows delivers this field; loading has to add an object so that readers need not
    // check for it.
    EXPECT_TRUE(item->value("field_extra_config").isObject());
}

INSTANTIATE_TEST_SUITE_P(Items, PlacementLoading, ::testing::ValuesIn(kLoadRows), rowName<LoadRow>);

// The delivered target list, whether the user is an admin, the kind of user and the expected
// answer.
struct EligibilityRow {
    const char *name;
    const char *target;
    bool admin;
    const char *kind;
    bool eligible;
};

// The admin markers decide before the kind does. With free|admin a free user who is no admin is
// refused although free is listed; with admin_exclude|free the admin is refused on the same
// ground. Past the markers the kind must be in the list, so vip fails against free, and a target
// without entries admits nobody.
const EligibilityRow kEligibilityRows[] = {
    {"adminSeesAdminItem", "free|admin", true, "free", true},
    {"nonAdminNeverSeesAdminItem", "free|admin", false, "free", false},
    {"excludedAdmin", "admin_exclude|free", true, "free", false},
    {"nonAdminFreeUser", "admin_exclude|free", false, "free", true},
    {"otherKind", "admin_exclude|free", false, "vip", false},
    {"emptyTarget", "", false, "free", false},
};

class PlacementEligibility : public ContentRules, public ::testing::WithParamInterface<EligibilityRow> {};

TEST_P(PlacementEligibility, FollowsTheTargetAndTheAdminMarkers)
{
    const QJsonObject delivered{{"field_type", "text"}, {"field_target", GetParam().target}};
    // The item goes through loading first, so the check sees the target in the form it has at run
    // time. Dereferencing relies on a plain text item being loaded; an empty optional here would
    // be undefined behaviour.
    const QJsonObject item = *app::ContentPlacements::placementItemFrom(delivered);
    EXPECT_EQ(app::ContentPlacements::isPlacementItemEligible(item, GetParam().admin, GetParam().kind),
              GetParam().eligible);
}

INSTANTIATE_TEST_SUITE_P(Targets, PlacementEligibility, ::testing::ValuesIn(kEligibilityRows), rowName<EligibilityRow>);

struct RotationRow {
    const char *name;
    std::vector<int> weights;
    std::vector<int> chosen;  // the item picked at counters 0, 1, 2, ...
};

// Each item holds as many consecutive counter values as its weight, and the sum is the length of
// the cycle. Weights 2, 1, 1 make a cycle of 4: counters 0 and 1 give item 0, 2 gives item 1, 3
// gives item 2, and 4 starts over at item 0.
const RotationRow kRotationRows[] = {
    {"twoOneOne", {2, 1, 1}, {0, 0, 1, 2, 0}},
    {"threeOne", {3, 1}, {0, 0, 0, 1, 0}},
    {"single", {1}, {0, 0, 0}},
};

class PlacementRotation : public ContentRules, public ::testing::WithParamInterface<RotationRow> {};

TEST_P(PlacementRotation, PicksByWeightAsTheCounterMoves)
{
    QList<QJsonObject> items;
    for (size_t i = 0; i < GetParam().weights.size(); ++i) {
        // The title carries the index, which is how the loop below recognises the picked item.
        QJsonObject delivered{{"field_type", "text"}, {"field_target", "free"}, {"field_region", "home_footer|launch"},
                              {"title", QString::number(i)}, {"field_frequency", GetParam().weights[i]}};
        items.append(*app::ContentPlacements::placementItemFrom(delivered));
    }
    // Items are stored per language, under the zh_hans the fixture has set. Both placements share
    // one list, so a difference between them can come only from their counters.
    app::ContentPlacements::setPlacementItems("zh_hans", {{"home_footer", items}, {"launch", items}});
    for (size_t turn = 0; turn < GetParam().chosen.size(); ++turn) {
        // Picking leaves the counter where it is; advancePlacement alone moves it. The order is
        // therefore pick, compare, advance, so that turn equals the counter value.
        const auto pick = app::ContentPlacements::pickPlacementItem(app::noRootView(), "home_footer");
        ASSERT_TRUE(pick) << turn;
        EXPECT_EQ(pick->second.value("title").toString().toInt(), GetParam().chosen[turn]) << "counter " << turn;
        app::ContentPlacements::advancePlacement("home_footer");
    }
    EXPECT_EQ(app::ContentPlacements::rotationCounter("launch"), 0) << "each placement rotates on its own";
    // Picking and advancing do not mark a placement as showing; that takes a placementShown call.
    EXPECT_EQ(app::ContentPlacements::shownCount("home_footer"), 0);
}

INSTANTIATE_TEST_SUITE_P(Weights, PlacementRotation, ::testing::ValuesIn(kRotationRows), rowName<RotationRow>);

// The showing count blocks ordinary picks while it is above zero, and the last argument of
// pickPlacementItem overrides that. The steps run from a hide without a show, through a show, to
// one hide too many.
TEST_F(ContentRules, AShowingPlacementPicksOnlyWhenForcedAndNeverCountsBelowZero)
{
    const QJsonObject delivered{{"field_type", "text"}, {"field_target", "free"}, {"field_region", "home_footer"}};
    app::ContentPlacements::setPlacementItems("zh_hans", {{"home_footer", {*app::ContentPlacements::placementItemFrom(delivered)}}});
    app::ContentPlacements::placementHidden("home_footer");
    EXPECT_EQ(app::ContentPlacements::shownCount("home_footer"), 0) << "never shown: nothing changes";

    app::ContentPlacements::placementShown("home_footer");
    EXPECT_FALSE(app::ContentPlacements::pickPlacementItem(app::noRootView(), "home_footer"));
    EXPECT_TRUE(app::ContentPlacements::pickPlacementItem(app::noRootView(), "home_footer", false, true));
    app::ContentPlacements::placementHidden("home_footer");
    app::ContentPlacements::placementHidden("home_footer");
    EXPECT_EQ(app::ContentPlacements::shownCount("home_footer"), 0) << "a second hide does not go below zero";
    // One show must be enough after the surplus hide. Had the count gone to -1, this call would
    // only bring it to 0 and the placement would not count as showing.
    app::ContentPlacements::placementShown("home_footer");
    EXPECT_TRUE(app::ContentPlacements::isPlacementShowing("home_footer"));
}

// The order is the first host, then the optional admin host, then the list. A host already taken
// is skipped, so the second mention of the first one does not cause another try, and absent hosts
// leave no blank entry.
TEST(BackgroundJobRules, HostsAreTriedInOrderWithoutRepeats)
{
    EXPECT_EQ(app::backgroundHostsToTry("https://a", QStringLiteral("https://admin"), {"https://b", "https://a", "https://c"}),
              (QStringList{"https://a", "https://admin", "https://b", "https://c"}));
    EXPECT_EQ(app::backgroundHostsToTry("", std::nullopt, {"https://b"}), QStringList{"https://b"});
    EXPECT_TRUE(app::backgroundHostsToTry("", std::nullopt, {}).isEmpty());
}

// Seconds are dropped only together with a fraction. In the first text the dot is at index 19 and
// the leading 16 characters remain; the same time without a fraction keeps its seconds. The last
// text has too few characters before its dot to hold seconds and comes back unchanged.
TEST(BackgroundJobRules, LastRunDropsSecondsAndFractions)
{
    EXPECT_EQ(app::lastRunText("2024-05-01T08:30:15.123456"), "2024-05-01T08:30");
    EXPECT_EQ(app::lastRunText(""), "");
    EXPECT_EQ(app::lastRunText("2024-05-01T08:30:15"), "2024-05-01T08:30:15");
    EXPECT_EQ(app::lastRunText("ab.c"), "ab.c");
}

// Both the typed text and the expected word are trimmed and compared without regard to case. The
// whole word is needed: neither a part of it nor nothing confirms a deletion.
TEST(DeletionConfirmation, TheTypedWordMatchesInAnyCaseWithSpaces)
{
    EXPECT_TRUE(app::deletionWordMatches("  DeLeTe ", "delete"));
    EXPECT_TRUE(app::deletionWordMatches("delete", " Delete"));
    EXPECT_FALSE(app::deletionWordMatches("delet", "delete"));
    EXPECT_FALSE(app::deletionWordMatches("", "delete"));
}

}  // namespace
}  // namespace mirrow::test
