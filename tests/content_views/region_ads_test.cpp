// Region ads: the weighted rotation between a region's items, the wait for a picture to reach the image
// cache, and nothing at all before the root view exists; the dialogs are the real ad views over the root
// navigator.
#include "ad_fixture.h"
#include "kit_fixture.h"

#include <QPushButton>

#include "fake_media.h"
#include "fake_service.h"
#include "core/identity/app_identity.h"
#include "ui/content/region_ads.h"
#include "ui/navigator_root_view.h"

namespace mirrow::test {
namespace {

using app::AdView;
using app::ContentPlacements;
using namespace std::chrono_literals;

const QString kLoginRegion = QStringLiteral("login");

void placeItems(const QList<QJsonObject> &items)
{
    QHash<QString, QList<QJsonObject>> byRegion;
    byRegion.insert(kLoginRegion, items);
    ContentPlacements::setPlacementItems(app::AppIdentity::lang(), byRegion);
}

QJsonObject weighted(const QString &title, int frequency, const QString &type = QStringLiteral("text"))
{
    QJsonObject item = adItem(title, type);
    item.insert(QStringLiteral("field_frequency"), frequency);
    return item;
}

// The cache as showRegionAd asks it: found from the `foundAt`th lookup on (none: never), every lookup and
// every wait counted.
struct CacheProbe {
    std::optional<int> foundAt;
    int lookups = 0;
    int waits = 0;
};

app::RegionAdDeps depsFor(AdWorld &world, CacheProbe &probe, std::function<QWidget *()> root)
{
    app::RegionAdDeps deps;
    deps.view = world.deps();
    deps.rootNavigator = std::move(root);
    deps.lookup = [&probe](QString) -> QCoro::Task<bool> {
        ++probe.lookups;
        co_return probe.foundAt && probe.lookups >= *probe.foundAt;
    };
    deps.wait = [&probe](std::chrono::milliseconds pause) -> QCoro::Task<> {
        EXPECT_EQ(pause, 1000ms);
        ++probe.waits;
        co_return;
    };
    deps.users = [] { return static_cast<const app::UserModel *>(nullptr); };
    // The content shows on the app's screen, the root navigator of the kit window: its pictures are fetched
    // ahead while that is up.
    deps.shownOn = &app::appRootView();
    return deps;
}

class RegionAdsTest : public ::testing::Test {
protected:
    void TearDown() override { ContentPlacements::reset(); }
    QWidget *root() const { return app::rootNavigatorKey().currentContext(); }
};

TEST_F(RegionAdsTest, ItemsOfWeightsTwoAndOneRotateFirstFirstSecond)
{
    KitWindow window(QStringLiteral("mirrow"), {}, true);
    AdWorld world;
    placeItems({weighted(QStringLiteral("First"), 2), weighted(QStringLiteral("Second"), 1)});
    CacheProbe probe;
    QStringList shown;
    for (int i = 0; i < 6; ++i) {
        QPointer<AdView> view = runTask(app::showRegionAd(kLoginRegion, depsFor(world, probe, [this] { return root(); })));
        ASSERT_TRUE(view);
        shown.append(view->entry().second.value(QStringLiteral("title")).toString());
        // While it is up the region shows nothing more.
        EXPECT_FALSE(runTask(app::showRegionAd(kLoginRegion, depsFor(world, probe, [this] { return root(); }))));
        QTest::keyClick(view->closeButton(), Qt::Key_Escape);
        dropDeferred();
        ASSERT_FALSE(view);
    }
    EXPECT_EQ(shown, QStringList({"First", "First", "Second", "First", "First", "Second"}));
    EXPECT_EQ(probe.lookups, 0) << "text ads wait for no picture";
}

TEST_F(RegionAdsTest, APictureAdWaitsForTheCacheAsOftenAsConfigured)
{
    struct Case {
        const char *name;
        std::optional<QString> attempts;
        std::optional<int> foundAt;
        int lookups;
        bool shown;
    };
    const Case cases[] = {
        {"the default four lookups, never found", std::nullopt, std::nullopt, 4, false},
        {"an unreadable value is the default", QStringLiteral("many"), std::nullopt, 4, false},
        {"one attempt", QStringLiteral("1"), std::nullopt, 1, false},
        {"no attempts still looks once", QStringLiteral("0"), std::nullopt, 1, false},
        {"found at the third lookup", std::nullopt, 3, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KitWindow window(QStringLiteral("mirrow"), {}, true);
        AdWorld world;
        if (c.attempts)
            world.config.insert(QStringLiteral("ads_cache_attempts"), *c.attempts);
        QJsonObject item = weighted(QStringLiteral("Picture"), 1, QStringLiteral("image"));
        item.insert(QStringLiteral("field_remote_media"), QStringLiteral("http://127.0.0.1:9/media/square.bmp"));
        placeItems({item});
        CacheProbe probe;
        probe.foundAt = c.foundAt;
        QPointer<AdView> view = runTask(app::showRegionAd(kLoginRegion, depsFor(world, probe, [this] { return root(); })));
        EXPECT_EQ(probe.lookups, c.lookups);
        EXPECT_EQ(probe.waits, c.lookups - 1);
        EXPECT_EQ(bool(view), c.shown);
        // A picture that never came does not move the rotation: the same item is picked next time.
        EXPECT_EQ(ContentPlacements::rotationCounter(kLoginRegion), c.shown ? 1 : 0);
        EXPECT_EQ(AdView::openAdDialogCount(), c.shown ? 1 : 0);
        if (view)
            view->parentWidget()->deleteLater();
        dropDeferred();
    }
}

TEST_F(RegionAdsTest, BeforeTheRootViewExistsNothingIsShownOrCounted)
{
    AdWorld world;
    placeItems({weighted(QStringLiteral("First"), 1)});
    CacheProbe probe;
    EXPECT_FALSE(runTask(app::showRegionAd(kLoginRegion, depsFor(world, probe, [] { return static_cast<QWidget *>(nullptr); }))));
    EXPECT_EQ(ContentPlacements::rotationCounter(kLoginRegion), 0);
    EXPECT_EQ(ContentPlacements::shownCount(kLoginRegion), 0);
    EXPECT_TRUE(world.events.empty());
}

// The whole road with the real image cache: the item's picture reaches the cache late (the fake answers
// after 1.5 s); the precache that picking the item starts brings it in while showRegionAd looks again.
TEST_F(RegionAdsTest, APictureThatReachesTheCacheLateIsShownOnceItIsThere)
{
    fake::FakeService service;
    fake::addMediaEndpoints(service, 1500ms);
    ASSERT_GT(service.start(), 0);
    KitWindow window(QStringLiteral("mirrow"), {}, true);
    AdWorld world;
    QJsonObject item = weighted(QStringLiteral("Welcome aboard"), 1, QStringLiteral("image"));
    item.insert(QStringLiteral("field_remote_media"), QString::fromStdString(service.baseUrl()) +
                                                          QStringLiteral("/media/late.bmp?run=%1").arg(QDateTime::currentMSecsSinceEpoch()));
    placeItems({item});
    app::RegionAdDeps deps = app::RegionAdDeps::standard(app::appRootView());
    deps.view = world.deps();
    QPointer<AdView> view = runTask(app::showRegionAd(kLoginRegion, deps));
    ASSERT_TRUE(view) << "shown on a later lookup";
    EXPECT_EQ(view->state().dialogStyle, 1);
    view->parentWidget()->deleteLater();
    dropDeferred();
}

}  // namespace
}  // namespace mirrow::test
