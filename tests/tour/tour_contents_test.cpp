// The product tours' contents: which items are kept and how they are read, who sees which tour, how a
// screen's tours merge into steps, the seen marks, and loading against the fake service.
#include "session/session_fixture.h"

#include <QJsonDocument>

#include "content_endpoints.h"
#include "support/fake_tours.h"
#include "ui/tour/product_tour.h"
#include "ui/tour/tour_contents.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;

// Text that is not valid JSON gives an empty object rather than an error, so a typo in a case
// below would look like an item without a nid.
QJsonObject item(const char *json) { return QJsonDocument::fromJson(json).object(); }

// Builds a tour directly, without the version, app and channel checks of tourDefinitionOf(). The
// default picture gives each tour one step where a test does not care about its pictures.
app::TourDefinition definition(const QString &nid, const QStringList &screens, const QStringList &targets,
                          const QStringList &medias = {"a.png"})
{
    app::TourDefinition tour;
    tour.nid = nid;
    tour.screens = screens;
    tour.targets = targets;
    tour.medias = medias;
    return tour;
}

// Joins the session's fake service with the tours' dependencies. ProductTours is one object for
// the whole process, so it is reset before and after each test to keep one test's tours out of the
// next.
class TourContentsTest : public SessionTest {
protected:
    void SetUp() override
    {
        fake::addContentEndpoints(service, content);
        SessionTest::SetUp();
        app::ProductTours::instance().reset();
        // What the tours read, as this install: app "mirrow", channel "testing", version 2.5.0, language "en".
        fakeTours.store = preferences;
        fakeTours.client = api;
    }
    void TearDown() override
    {
        app::ProductTours::instance().reset();
        SessionTest::TearDown();
    }
    size_t tourFetches() const
    {
        size_t count = 0;
        // The content type is checked as well as the endpoint, so a request there for other
        // contents is not counted as a tour fetch.
        for (const fake::FakeCall &call : service.calls())
            if (call.endpoint == "/api/v3/web-contents" && call.fields.textOf("content_type") == "tour")
                ++count;
        return count;
    }

    // Shared with the service's endpoints, so a test can edit the contents after set-up, even
    // between two loads, and the next reply follows the edit.
    std::shared_ptr<fake::ContentEndpointState> content = std::make_shared<fake::ContentEndpointState>();
    FakeTours fakeTours;
};

// Each item alone: kept or dropped, and how its lists and texts read.
TEST_F(TourContentsTest, ItemChecksAndConversion)
{
    // With version 2.5.0, a maximum of 2.0 and a minimum of 3.0 both drop the item. "  vesk|mirrow
    // " is trimmed, then split into "vesk" and "mirrow", which matches; "vesk | mirrow" gives "
    // mirrow" with its space, which does not. The pattern "test*" covers the channel "testing".
    const struct {
        const char *name;
        QJsonObject item;
        bool kept;
        // Compared only for kept items. "/p/1.png||/p/1.png|/p/2.png" splits into four words; the
        // empty one and the repeat fall away and two remain, each with the proxy's address in
        // front.
        QStringList medias;
        // The setting is JSON inside a JSON string, possibly wrapped in markup. A list or
        // unreadable text leaves the map empty but does not drop the item.
        QVariantMap extra;
    } cases[] = {
        {"no nid", item(R"({"field_medias":"a.png"})"), false, {}, {}},
        {"empty nid", item(R"({"nid":"","field_medias":"a.png"})"), false, {}, {}},
        {"numeric nid", item(R"({"nid":7,"field_medias":"a.png"})"), true, {"a.png"}, {}},
        {"newer than the maximum", item(R"({"nid":"x","field_max_version":"2.0"})"), false, {}, {}},
        {"older than the minimum", item(R"({"nid":"x","field_min_version":"3.0"})"), false, {}, {}},
        {"empty bounds", item(R"({"nid":"x","field_min_version":"","field_max_version":""})"), true, {}, {}},
        {"apps trimmed as a whole", item(R"({"nid":"x","field_apps":"  vesk|mirrow "})"), true, {}, {}},
        {"apps' words not trimmed", item(R"({"nid":"x","field_apps":"vesk | mirrow"})"), false, {}, {}},
        {"another app", item(R"({"nid":"x","field_apps":"vesk"})"), false, {}, {}},
        {"channel excluded by wildcard", item(R"({"nid":"x","field_exclude_channels":"prod|test*"})"), false, {}, {}},
        {"other channels excluded", item(R"({"nid":"x","field_exclude_channels":"prod|beta"})"), true, {}, {}},
        {"a repeat and an empty word", item(R"({"nid":"x","field_medias":"/p/1.png||/p/1.png|/p/2.png"})"), true,
         {"http://127.0.0.1/proxy/p/1.png", "http://127.0.0.1/proxy/p/2.png"}, {}},
        {"extra config as JSON", item(R"({"nid":"x","field_extra_config":"{\"fit\":\"contain\"}"})"), true, {}, {{"fit", "contain"}}},
        {"extra config wrapped in markup", item(R"({"nid":"x","field_extra_config":"<p>{&quot;fit&quot;:&quot;fill&quot;}</p>"})"),
         true, {}, {{"fit", "fill"}}},
        {"extra config a list", item(R"({"nid":"x","field_extra_config":"[1,2]"})"), true, {}, {}},
        {"extra config unreadable", item(R"({"nid":"x","field_extra_config":"{fit"})"), true, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto tour = app::tourDefinitionOf(fakeTours.dependencies(), c.item);
        ASSERT_EQ(tour.has_value(), c.kept);
        // The check above has matched the outcome to the row, so a dropped item ends here; it has
        // no value to read below.
        if (!tour)
            continue;
        EXPECT_EQ(tour->medias, c.medias);
        EXPECT_EQ(tour->extraConfig, c.extra);
    }
    const auto labelled = app::tourDefinitionOf(fakeTours.dependencies(), 
        item(R"({"nid":"x","field_app_page":"home||store","field_target":"free|admin","field_next_step_label":"<b>Next</b> &amp; more"})"));
    ASSERT_TRUE(labelled.has_value());
    EXPECT_EQ(labelled->screens, (QStringList{"home", "store"}));
    EXPECT_EQ(labelled->targets, (QStringList{"free", "admin"}));
    // The label is reduced to plain text: the tags go and the entity becomes a plain "&".
    EXPECT_EQ(labelled->nextStepLabel, "Next & more");
}

// Who is targeted, and seen marks that count per screen.
TEST_F(TourContentsTest, EligibilityByTargetsAndSeenMarks)
{
    // The table goes by language, then by screen, and is taken as given: a tour for two screens
    // has to be listed under both. Each viewer's kind must be among a tour's targets; "admin" then
    // asks for an administrator and "admin_exclude" refuses one. So a vip administrator gets
    // nothing: "free-admins" lacks "vip" and "not-admins" refuses administrators. The tour without
    // targets is offered to nobody.
    app::ProductTours::instance().setTours(
        "en", {{"home",
                {definition("none", {"home"}, {}), definition("free-admins", {"home", "store"}, {"free", "admin"}),
                 definition("not-admins", {"home", "store"}, {"vip", "free", "admin_exclude"})}},
               {"store",
                {definition("free-admins", {"home", "store"}, {"free", "admin"}),
                 definition("not-admins", {"home", "store"}, {"vip", "free", "admin_exclude"})}}});
    const auto ids = [](const QList<app::TourDefinition> &tours) {
        QStringList out;
        for (const auto &tour : tours)
            out.append(tour.nid);
        return out;
    };
    const struct {
        const char *name;
        app::TourViewer viewer;
        // The marks go from a screen to the nids seen there, the same form in which
        // loadSeenTours() is read further down.
        QHash<QString, QStringList> seen;
        QString screen;
        QStringList eligible;
    } cases[] = {
        {"free user", {"free", false}, {}, "home", {"not-admins"}},
        {"free admin", {"free", true}, {}, "home", {"free-admins"}},
        {"vip user", {"vip", false}, {}, "home", {"not-admins"}},
        {"vip admin", {"vip", true}, {}, "home", {}},
        {"guest", {"guest", false}, {}, "home", {}},
        {"seen on home", {"free", false}, {{"home", {"not-admins"}}}, "home", {}},
        {"seen on home, not on store", {"free", false}, {{"home", {"not-admins"}}}, "store", {"not-admins"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(app::eligibleToursForScreen(fakeTours.dependencies(), c.screen, c.viewer, c.seen)), c.eligible);
    }
}

// Follows two tours of one screen from the merge to the seen marks and back. Both target "free",
// which the default viewer of the fake dependencies has to match for anything to be merged.
TEST_F(TourContentsTest, MergingTwoToursAndMarkingThemSeen)
{
    app::TourDefinition first = definition("a", {"home"}, {"free"}, {"1.png", "2.png"});
    first.extraConfig = {{"fit", "fill"}};
    first.nextStepPage = "store";
    app::TourDefinition second = definition("b", {"home"}, {"free"}, {"3.png"});
    second.extraConfig = {{"fit", "contain"}};
    second.nextStepPage = "nodes";
    second.nextStepLabel = "To the nodes";
    app::ProductTours::instance().setTours("en", {{"home", {first, second}}});

    const app::MergedTour merged = app::mergeTourSteps(fakeTours.dependencies(), "home");
    EXPECT_EQ(merged.medias, (QStringList{"1.png", "2.png", "3.png"}));
    // One entry per picture, pointing into `configs`: "1.png" and "2.png" come from the first
    // tour, index 0, and "3.png" from the second, index 1. A step finds its own tour's settings
    // this way.
    EXPECT_EQ(merged.configIndexList, (QList<int>{0, 0, 1}));
    // Stops the test if the count is wrong, since the next line reads the second entry.
    ASSERT_EQ(merged.configs.size(), 2);
    EXPECT_EQ(merged.configs[1].value("fit"), "contain");
    // Both tours name a next page, "store" and "nodes"; the later tour's wins.
    EXPECT_EQ(merged.nextStepPage, "nodes");
    EXPECT_EQ(merged.nextStepLabel, "To the nodes");
    EXPECT_TRUE(app::screenTourHasMedia(fakeTours.dependencies(), "home"));

    // The mark is stored for each tour that went into the merge, under the screen it was merged
    // for, not once for the merged whole.
    runTask(app::markTourSeen(fakeTours.dependencies(), merged));
    EXPECT_EQ(app::loadSeenTours(fakeTours.dependencies()).value("home"), (QStringList{"a", "b"}));
    EXPECT_FALSE(app::screenTourHasMedia(fakeTours.dependencies(), "home")) << "seen tours are no longer merged";
    // Overwrites the marks just stored with text that is not JSON. It has to read as no marks at
    // all, not as an error.
    runTask(preferences->prefsSetString("tours", "{damaged"));
    EXPECT_TRUE(app::loadSeenTours(fakeTours.dependencies()).isEmpty());
    EXPECT_TRUE(app::screenTourHasMedia(fakeTours.dependencies(), "home")) << "a damaged preference makes every tour eligible again";
}

// The next screen of a finished tour: only a page with steps of its own, never the tour's own screen.
TEST_F(TourContentsTest, TheNextStepScreenIsDroppedWhenItHasNothingToShow)
{
    // Only "nodes" and "store" have tours. "home" has none and is also the screen the finished
    // tour belongs to.
    app::ProductTours::instance().setTours("en", {{"nodes", {definition("n", {"nodes"}, {"free"})}},
                                                 {"store", {definition("s", {"store"}, {"free"})}}});
    // Marks are stored as a JSON object from screen to nids. This one uses up the only tour of
    // "store", so that page has nothing left to show.
    runTask(preferences->prefsSetString("tours", R"({"store":["s"]})"));
    // Accepts every name but "logout", so the rows for "nodes", "store" and "home" are decided by
    // their tours alone.
    const auto isPage = [](const QString &name) { return name != QLatin1String("logout"); };
    const struct {
        const char *next;
        // An empty text means that no screen follows.
        const char *expected;
    } cases[] = {{"nodes", "nodes"}, {"store", ""}, {"home", ""}, {"logout", ""}, {"", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.next);
        app::MergedTour tour;
        tour.screen = "home";
        tour.nextStepPage = c.next;
        EXPECT_EQ(app::tourNextScreen(fakeTours.dependencies(), tour, isPage), QString::fromLatin1(c.expected));
    }
}

// The demo's tours through the pipeline: what is kept, a second load while one runs, and a failed load
// that keeps the table it had.
TEST_F(TourContentsTest, LoadingFromTheServiceKeepsOnlyWhatIsForThisInstall)
{
    content->edit([](fake::ContentScenario &scenario) { scenario.contents["tour"]["en"] = fake::demoTours(); });
    // A QCoro task runs at once up to its first wait, so this load is already under way when the
    // second one is asked for. The second answers false without a request of its own, as the fetch
    // count below confirms.
    auto first = app::loadTourContents(fakeTours.dependencies(), std::nullopt);
    EXPECT_FALSE(runTask(app::loadTourContents(fakeTours.dependencies(), std::nullopt))) << "one load at a time";
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_EQ(tourFetches(), 1u);
    EXPECT_TRUE(app::ProductTours::instance().toursReady().isSet());

    const auto tours = app::ProductTours::instance().toursOf("en");
    QStringList home;
    for (const auto &tour : tours.value("home"))
        home.append(tour.nid);
    EXPECT_EQ(home, (QStringList{"home-intro", "7", "untargeted"}));
    EXPECT_EQ(tours.value("store").size(), 2) << "a tour of two screens stands in both";
    EXPECT_EQ(tours.value("home").first().medias.size(), 2);

    // Due again, and this time the reply cannot be read: the tours already loaded stay.
    api->marks().clear();
    content->edit([](fake::ContentScenario &scenario) { scenario.brokenData = fake::Json::string("garbage"); });
    EXPECT_FALSE(runTask(app::loadTourContents(fakeTours.dependencies(), std::nullopt)));
    // The same three as before the failed load: the table is replaced only by a reply that could
    // be read.
    EXPECT_EQ(app::ProductTours::instance().toursOf("en").value("home").size(), 3);
}

// The language changes while the tours load: the load ends with the new language's tours and the tours
// count as ready.
TEST_F(TourContentsTest, ALanguageSwitchMidLoadEndsWithTheNewLanguage)
{
    // The service files the contents under "zh-hans", while the app names the language "zh_hans";
    // the load has to translate between the two. The nids differ by language, so the result shows
    // which reply was kept.
    content->edit([](fake::ContentScenario &scenario) {
        scenario.contents["tour"]["en"] = {fake::Json::object(
            {{"nid", fake::Json::string("en")}, {"field_app_page", fake::Json::string("home")}})};
        scenario.contents["tour"]["zh-hans"] = {fake::Json::object(
            {{"nid", fake::Json::string("zh")}, {"field_app_page", fake::Json::string("home")}})};
    });
    auto load = app::loadTourContents(fakeTours.dependencies(), std::nullopt);
    // Changed while the task is held and the event loop is not running, so the load began in
    // English and meets the new language only when it resumes.
    fakeTours.language = QStringLiteral("zh_hans");
    EXPECT_TRUE(runTask(std::move(load)));
    EXPECT_TRUE(app::ProductTours::instance().toursReady().isSet());
    // Must hold before first() is called, which needs a list that is not empty.
    ASSERT_EQ(app::ProductTours::instance().toursOf("zh_hans").value("home").size(), 1);
    EXPECT_EQ(app::ProductTours::instance().toursOf("zh_hans").value("home").first().nid, "zh");
}

// A screen asks again and again while no load succeeds: only its newest request waits.
TEST_F(TourContentsTest, OnlyTheNewestRequestOfAScreenWaits)
{
    app::ProductTours &tours = app::ProductTours::instance();
    AsyncResult<bool> older = tours.waitForTours("home");
    AsyncResult<bool> other = tours.waitForTours("nodes");
    AsyncResult<bool> newer = tours.waitForTours("home");
    // A second request for "home" settles the first one with false straight away, so the older
    // waiter does not hang until the tours are ready.
    ASSERT_TRUE(older.isDone());
    EXPECT_FALSE(*older.peek()) << "replaced by the newer one";
    EXPECT_FALSE(newer.isDone());
    // The results are read directly afterwards with no event loop in between, so markReady() has
    // to settle them itself. The wait for "nodes" ends with true as well: only a request for the
    // same screen replaces an earlier one.
    tours.markReady();
    EXPECT_TRUE(*newer.peek());
    EXPECT_TRUE(*other.peek());
    EXPECT_TRUE(*tours.waitForTours("home").peek()) << "ready: no wait";
}

}  // namespace
}  // namespace mirrow::test
