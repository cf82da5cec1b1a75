// Applying configuration data: the derived values, the order of the steps as the dependents observe it,
// which failures stop an application and which are only recorded, and the refreshes of a mounted view.
#include <QJsonArray>
#include <QTimer>
#include <QStringList>

#include "config_fixture.h"
#include "config/config_refresh.h"
#include "core/config/config_values.h"
#include "core/router/navigator.h"
#include "ui/navigator_root_view.h"

using namespace mirrow;
using namespace mirrow::app;
using namespace mirrow::test;

namespace {

// Every dependent appends its name (and what it saw) to `steps`; the notifications run `schedule` instead
// when a test sets it.
class ApplyConfigTest : public ConfigTest,
                        public ConfigTunnelSettings,
                        public ConfigMenus,
                        public ConfigScreenRefreshes,
                        public ConfigPlacements,
                        public ConfiguredNotifications {
protected:
    // The app's screen: up while a navigator holds the root key.
    void recordDependents() { config.emplace(ConfigDependents{appRootView(), *this, *this, *this, *this, *this}); }
    // Only the notifications follow the configuration.
    void watchNotifications()
    {
        // The other five members come from the inert set, so among the dependents only this
        // fixture's notifications react to an application.
        const ConfigDependents none = noConfigDependents();
        config.emplace(ConfigDependents{none.rootView, none.tunnel, none.menus, none.screen, none.placements, *this});
    }
    // An application by the context's refresh.
    QCoro::Task<> applyConfig(QJsonObject data, ApplyConfigOptions options = {})
    {
        // The call goes through whichever refresh `config` holds at that moment: the one without
        // dependents from the base fixture, until recordDependents or watchNotifications replaces
        // it.
        return config->apply(std::move(data), std::move(options));
    }

    void applySplitModeConfig() override
    {
        // The derived values are read at the moment of the call, so the recorded text shows how
        // far the derivation had come when this step ran. A bool is written as a number, hence
        // masking=0 or masking=1.
        const ConfigDerived &v = RemoteConfig::instance().derived();
        steps << QStringLiteral("split(%1,masking=%2)").arg(v.routingModes.value("split_domain").toString()).arg(v.nodeRegionMasking);
    }
    void applyInternetTestConfig() override
    {
        steps << QStringLiteral("internet(sites=%1)").arg(RemoteConfig::instance().derived().popularSites.size());
    }
    // The mark is recorded as seen during the load, which lets a test tell whether the application
    // sets it before or after the menus are loaded.
    void loadMenusFromConfig() override { steps << QStringLiteral("menus(mark=%1)").arg(api->marks().hasServerMark("config")); }
    void refreshInAppMessages() override { steps << QStringLiteral("messages"); }
    QCoro::Task<bool> refreshPlacements(QString language, OptionalTimeout) override
    {
        steps << QStringLiteral("placements(%1)").arg(language);
        co_return false;
    }
    void refreshRegionNames(const QString &, OptionalTimeout) override { steps << QStringLiteral("regions"); }
    void loadTourContents(const QString &, OptionalTimeout) override { steps << QStringLiteral("tours"); }
    QCoro::Task<> scheduleConfiguredNotifications() override
    {
        // A test's closure replaces the record instead of adding to it. It is awaited, so a
        // closure that stays suspended also holds this task open.
        if (schedule) {
            co_await schedule();
            co_return;
        }
        steps << QStringLiteral("notifications");
    }
    void clearAdFailures() override
    {
        steps << QStringLiteral("adFailures(interval=%1)").arg(ConfigSchedule::instance().configUpdateInterval());
    }

    QStringList steps;
    std::function<QCoro::Task<>()> schedule;
};

TEST_F(ApplyConfigTest, DerivesEveryValueFromTheMap)
{
    // Both values are set before the application because they have to survive it: the update data
    // below has no isUpdating, and its site list has no logo.
    RemoteConfig::instance().setUpdating(true);
    RemoteConfig::instance().setPopularSites(QJsonDocument::fromJson(R"([{"name":"a","logo":"a.png"}])").array());
    // Structured settings arrive as JSON text inside a string and are parsed a second time.
    // Patterns are matched against the channel, which the base fixture sets to "seo": "s*" matches
    // it by its beginning and "*" matches whatever the channel is.
    runTask(applyConfig(json(R"({"status":"ok","config":{
        "api_version":"V1","app_review_switch":"{\"status\":\"on\",\"seo\":\"all\"}",
        "routing_modes":"{\"split_app\":true,\"split_domain\":\"rules\"}",
        "node_region_masking":"{\"s*\":\"on\"}","anonymous_start_page":"{\"*\":\"register\"}",
        "enable_coupon":"1","official_web_domain":"mirrow.example","popup_display_limit":"0",
        "split_routing_popular_sites":"[{\"name\":\"a\"},{\"name\":\"b\"}]"},
        "app_update":{"version":"9.9"}})"),
                        {QStringLiteral("zh_hans"), std::nullopt, false}));

    const RemoteConfig &config = RemoteConfig::instance();
    const ConfigDerived &v = config.derived();
    EXPECT_EQ(config.text("currentLang"), "zh_hans");
    EXPECT_EQ(config.apiVersion(), "v1");
    EXPECT_EQ(v.updateInfo.value("isUpdating"), QVariant(true));
    EXPECT_EQ(v.updateInfo.value("version").toString(), "9.9");
    EXPECT_TRUE(v.reviewMode);
    EXPECT_EQ(v.routingModes.value("split_domain").toString(), "rules");
    EXPECT_TRUE(v.nodeRegionMasking);
    EXPECT_EQ(v.anonymousStartPage, "register");
    EXPECT_TRUE(v.couponEnabled);
    EXPECT_EQ(v.officialWebDomain, "mirrow.example");
    // A limit of "0" is a real value and must not be mistaken for a missing one, which gives 3.
    EXPECT_EQ(v.popupDisplayLimit, 0);
    ASSERT_EQ(v.popularSites.size(), 2);
    // The new entry for "a" names no logo, so this one was carried over from the earlier site of
    // the same name.
    EXPECT_EQ(v.popularSites[0].toObject().value("logo").toString(), "a.png");
}

TEST_F(ApplyConfigTest, UnreadableValuesKeepTheirPreviousDerivedValueAndTheRestApplies)
{
    // The first application gives each of these settings a readable value that differs from its
    // default, so a value that was kept can be told from one that was reset.
    runTask(applyConfig(json(R"({"config":{"node_region_masking":"{\"*\":true}","anonymous_start_page":"{\"*\":\"vip\"}",
        "routing_modes":"{\"split_domain\":\"rules\"}","split_routing_popular_sites":"[{\"name\":\"a\"}]"}})")));
    recordDependents();
    // Each value fails in its own way: "google" does not match the channel "seo", "not json" and
    // "{broken" do not parse, and "[1]" parses but is no object.
    runTask(applyConfig(json(R"({"config":{"node_region_masking":"{\"google\":false}","anonymous_start_page":"not json",
        "routing_modes":"[1]","split_routing_popular_sites":"{broken","api_version":"1","popup_display_limit":"x"}})")));

    const RemoteConfig &config = RemoteConfig::instance();
    const ConfigDerived &v = config.derived();
    EXPECT_TRUE(v.nodeRegionMasking);
    EXPECT_EQ(v.anonymousStartPage, "vip");
    EXPECT_EQ(v.routingModes.value("split_domain").toString(), "rules");
    EXPECT_EQ(v.popularSites.size(), 1);
    EXPECT_EQ(config.apiVersion(), "1");
    // Neither application gave a readable limit, so this is the fallback and not a kept value.
    EXPECT_EQ(v.popupDisplayLimit, 3);
    EXPECT_EQ(v.couponEnabled, false);
    EXPECT_TRUE(steps.contains("notifications")) << steps.join(", ").toStdString();
}

TEST_F(ApplyConfigTest, AMatchingStartPageWithoutValueGivesTheSignInPage)
{
    runTask(applyConfig(json(R"({"config":{"anonymous_start_page":"{\"*\":\"vip\"}"}})")));
    // The previous page and the "*" entry are both "vip", so "login" can come from neither. The
    // "seo" entry matches first, and its null ends the search instead of passing on to "*".
    runTask(applyConfig(json(R"({"config":{"anonymous_start_page":"{\"seo\":null,\"*\":\"vip\"}"}})")));
    EXPECT_EQ(RemoteConfig::instance().derived().anonymousStartPage, "login");
}

TEST_F(ApplyConfigTest, ABadConfigurationMemberStopsTheApplicationAndKeepsTheMap)
{
    runTask(applyConfig(json(R"({"config":{"a":"1"}})")));
    // The dependents are attached only after the first application, so that `steps` holds nothing
    // but what the two failing ones cause.
    recordDependents();
    EXPECT_THROW(runTask(applyConfig(json(R"({"config":"nope"})"))), ConfigShapeError);
    EXPECT_EQ(RemoteConfig::instance().text("a"), "1");
    // Here `config` itself is readable and only app_update has the wrong shape. That throws too,
    // and the empty list below shows that it happens before the first dependent is told.
    EXPECT_THROW(runTask(applyConfig(json(R"({"config":{"a":"2"},"app_update":"nope"})"))), ConfigShapeError);
    EXPECT_TRUE(steps.isEmpty()) << steps.join(", ").toStdString();
}

TEST_F(ApplyConfigTest, StepsRunInTheirOrderWithoutAMountedView)
{
    recordDependents();
    runTask(applyConfig(json(R"({"config":{"routing_modes":"{\"split_domain\":\"rules\"}",
        "node_region_masking":"{\"*\":true}","split_routing_popular_sites":"[{\"name\":\"a\"}]",
        "config_update_interval":"20"},"last_modified":{"config":1700000000000}})")));
    settle();
    // The texts also fix what is ready at each step. The routing mode and the sites are there in
    // time, but masking still reads 0 although the data turns it on, so it is derived after the
    // tunnel's step. The menus load before the mark is set, and the new interval of 20 is in place
    // before the ad failures are cleared.
    EXPECT_EQ(steps, (QStringList{"split(rules,masking=0)", "internet(sites=1)", "menus(mark=0)", "notifications",
                                  "adFailures(interval=20)"}));
    EXPECT_TRUE(api->marks().hasServerMark("config"));
}

TEST_F(ApplyConfigTest, AMountedViewWithAConfirmedHostGetsItsRefreshesBeforeTheSchedule)
{
    // Holding the root key is what makes the app's screen count as mounted, so this object has to
    // live through both applications.
    Navigator root(nullptr, &rootNavigatorKey(), {});
    HostRegistry::instance().setHostConfirmed(true);
    recordDependents();
    runTask(applyConfig(json(R"({"config":{}})"), {QStringLiteral("en"), std::nullopt, false}));
    settle();
    // An empty configuration still runs every step with its defaults: "fixed" as routing mode, no
    // sites and an interval of 15. The language of the placements is the one passed in the
    // options.
    EXPECT_EQ(steps, (QStringList{"split(fixed,masking=0)", "internet(sites=0)", "menus(mark=0)", "messages",
                                  "placements(en)", "regions", "tours", "notifications", "adFailures(interval=15)"}));

    steps.clear();
    // The navigator is still mounted here, so the missing messages are due to the host alone.
    HostRegistry::instance().setHostConfirmed(false);
    runTask(applyConfig(json(R"({"config":{}})")));
    EXPECT_FALSE(steps.contains("messages"));
}

TEST_F(ApplyConfigTest, WaitsForTheNotificationsOnlyWhenAsked)
{
    AsyncResult<bool> release;
    bool scheduled = false;
    watchNotifications();
    schedule = [&]() -> QCoro::Task<> {
        co_await release;
        scheduled = true;
    };
    bool applied = false;
    auto apply = [&](bool wait) -> QCoro::Task<> {
        // The third option decides whether the application waits for the notifications, and
        // `applied` turns true only once the awaited application has ended.
        co_await applyConfig(json(R"({"config":{}})"), {std::nullopt, std::nullopt, wait});
        applied = true;
    };
    auto waiting = apply(true);
    settle();
    EXPECT_FALSE(applied);
    release.resolve(true);
    ASSERT_TRUE(spinUntil([&] { return applied; }));
    EXPECT_TRUE(scheduled);

    // This result is never resolved, so an application that waited for it could not finish and the
    // last expectation would time out.
    AsyncResult<bool> never;
    schedule = [&]() -> QCoro::Task<> { co_await never; };
    applied = false;
    auto notWaiting = apply(false);
    EXPECT_TRUE(spinUntil([&] { return applied; }));
}

TEST_F(ApplyConfigTest, TheScheduleStoresNextConfigAndRestartsTheTimerOnlyForANewInterval)
{
    // An interval of "0" is not taken over and the 15 minutes stay. The timer itself fires every
    // 60'000 ms, one minute, whatever the interval is.
    runTask(applyConfig(json(R"({"config":{"config_update_interval":"0"}})")));
    settle();
    ConfigSchedule &schedule = ConfigSchedule::instance();
    EXPECT_EQ(schedule.configUpdateInterval(), 15);
    ASSERT_NE(schedule.refreshTimer(), nullptr);
    EXPECT_TRUE(schedule.refreshTimer()->isActive());
    EXPECT_EQ(schedule.refreshTimer()->interval(), 60'000);
    EXPECT_EQ(schedule.timerStarts(), 1);
    ASSERT_TRUE(preferences->prefsGetString("nextConfig"));

    // "ten" is no number and leaves the interval at 15, so the timer is not started again. The 30
    // that follows is a change and brings the count to 2.
    runTask(applyConfig(json(R"({"config":{"config_update_interval":"ten"}})")));
    settle();
    EXPECT_EQ(schedule.timerStarts(), 1);
    runTask(applyConfig(json(R"({"config":{"config_update_interval":"30"}})")));
    settle();
    EXPECT_EQ(schedule.configUpdateInterval(), 30);
    EXPECT_EQ(schedule.timerStarts(), 2);
}

TEST_F(ApplyConfigTest, ABackgroundContextHasNoTimer)
{
    // The mode has to be set before the application, which would otherwise start the timer. The
    // interval is still taken over.
    ConfigSchedule::instance().setBackgroundMode(true);
    runTask(applyConfig(json(R"({"config":{"config_update_interval":"5"}})")));
    settle();
    EXPECT_EQ(ConfigSchedule::instance().configUpdateInterval(), 5);
    EXPECT_EQ(ConfigSchedule::instance().refreshTimer(), nullptr);
}

TEST_F(ApplyConfigTest, ConfiguredHostsAreAddedToTheSavedListAndStored)
{
    HostRegistry::instance().setSavedHosts({"https://a.example", "https://b.example"});
    // Both settings are lists separated by "|". The host b.example is already saved and must not
    // appear twice, so two saved and two configured hosts make three.
    runTask(applyConfig(json(R"({"config":{"hub_domains":"https://b.example|https://c.example",
        "hub_needles":"https://pages.example/list"}})")));
    settle();
    QStringList saved = HostRegistry::instance().savedHosts();
    // Sorting keeps the expectation independent of the order in which the registry holds the
    // hosts.
    saved.sort();
    EXPECT_EQ(saved, (QStringList{"https://a.example", "https://b.example", "https://c.example"}));
    EXPECT_EQ(HostRegistry::instance().savedNeedlePages(), QStringList{"https://pages.example/list"});
    settle();
    const std::optional<QJsonValue> stored = runTask(secureReadJson("hostList"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toArray().size(), 3);
    EXPECT_EQ(runTask(secureReadJson("needleList"))->toArray().at(0).toString(), "https://pages.example/list");
}

}  // namespace
