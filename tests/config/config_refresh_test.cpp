// The configuration against the fake service: what a fetch sends, the stored fallback, the freshness rule
// and the timer's ticks, a language switch during a fetch, the newer-configuration mark of other replies,
// and the service's translation tables.
#include <QJsonArray>
#include <QTimer>

#include "api/endpoints/endpoint_reply.h"
#include "api/api_exception.h"
#include "config_endpoints.h"
#include "config_fixture.h"
#include "config/config_fetch.h"
#include "config/config_refresh.h"
#include "config/config_services.h"
#include "config/translation_fetch.h"
#include "core/i18n/locale_model.h"
#include "fake_service.h"

using namespace mirrow;
using namespace mirrow::app;
using namespace mirrow::test;
using namespace std::chrono_literals;
namespace fake = mirrow::fake;

namespace {

const std::string kConfigPath = "/api/v3/configurations";

QString qs(const std::string &text) { return QString::fromStdString(text); }

// The menus' load after every application, as a test observes it; nothing else follows the configuration.
class ObservedMenus final : public ConfigMenus {
public:
    std::function<void()> onLoad;
    void loadMenusFromConfig() override
    {
        // Without a callback the load does nothing, so the object can also be attached by a test
        // that sets none.
        if (onLoad)
            onLoad();
    }
    ConfigDependents dependents()
    {
        // Only the menus are replaced, so each call of onLoad stands for one application. The
        // result refers to this object and does not copy its callback.
        const ConfigDependents none = noConfigDependents();
        return ConfigDependents{none.rootView, none.tunnel, *this, none.screen, none.placements, none.notifications};
    }
};

class ConfigServiceTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // The greeting holds a backslash followed by an "n", not a line break. The tests use this
        // to tell the applied text, where it has become a line break, from the cached data, which
        // keeps what was sent.
        state->config = fake::Json::object({{"api_version", fake::Json::string("3")},
                                            {"greeting", fake::Json::string("hello\\nworld")}});
        state->configModified = 1'000;
        fake::addConfigEndpoints(service, state);
        // The port is chosen at the start, so the base address can only be built after it.
        ASSERT_GT(service.start(), 0);
        useBase(qs(service.baseUrl()));
    }
    void TearDown() override
    {
        // The client's connections go first, so the service does not wait for them to time out.
        ServiceLocator::instance().reset();
        // The locator and the fixture share the client. Both have to let go of it before its
        // connections close, and the service is stopped only after that.
        api.reset();
        service.stop();
        ConfigTest::TearDown();
    }

    static void useBase(const QString &base)
    {
        HostRegistry &hosts = HostRegistry::instance();
        hosts.addKnownHost(base);
        hosts.setBaseUrl(base);
        // The mode is worked out again after each change of base, so that the next fetch uses the
        // API that belongs to the new host.
        hosts.recomputeApiMode();
    }

    RefreshOutcome refresh(RefreshConfigOptions options = {}) { return runTask(config->refresh(options), 20s); }
    size_t configCalls() const { return service.callCount(kConfigPath); }

    std::shared_ptr<fake::ConfigEndpointState> state = std::make_shared<fake::ConfigEndpointState>();
    fake::FakeService service;
    ObservedMenus menus;
};

TEST_F(ConfigServiceTest, AFetchSendsItsFieldsAppliesAndStoresTheData)
{
    User user;
    user.token = QStringLiteral("tok-1");
    session.user = user;
    RefreshConfigOptions options;
    options.state = QStringLiteral("wake");
    const RefreshOutcome outcome = refresh(options);
    ASSERT_TRUE(outcome.succeeded());

    const fake::FakeCall call = service.calls().back();
    EXPECT_EQ(call.rejection, "");
    EXPECT_EQ(call.endpoint, kConfigPath);
    // An assertion and not an expectation, because the next line dereferences the result.
    ASSERT_NE(call.fields.find("active"), nullptr);
    EXPECT_EQ(call.fields.find("active")->type(), fake::Json::Type::Bool);
    EXPECT_EQ(call.fields.textOf("token"), "tok-1");
    EXPECT_EQ(call.fields.textOf("state"), "wake");

    // The applied map holds a real line break, while the cache below keeps the escaped form. Data
    // taken from the cache therefore goes through the same conversion when it is applied again.
    EXPECT_EQ(RemoteConfig::instance().text("greeting"), "hello\nworld");
    EXPECT_EQ(RemoteConfig::instance().text("currentLang"), "en");
    const QJsonObject cached = RemoteConfig::instance().configByLanguage().value("en");
    EXPECT_EQ(cached.value("config").toObject().value("greeting").toString(), "hello\\nworld");
    // The refresh does not wait for the data to be written to the secure store, so reading it back
    // needs this pause.
    settle();
    const std::optional<QJsonValue> stored = runTask(secureReadJson("serverConfig"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toObject(), cached);
    // A mark left behind would make later refreshes return without fetching.
    EXPECT_FALSE(api->marks().isInFlight("config"));
}

TEST_F(ConfigServiceTest, WithoutStateTheFieldIsLeftOut)
{
    ASSERT_TRUE(refresh().succeeded());
    // A missing state leaves the field out altogether, whereas a missing session still sends
    // `token` as empty text.
    EXPECT_EQ(service.calls().back().fields.find("state"), nullptr);
    EXPECT_EQ(service.calls().back().fields.textOf("token"), "");
}

TEST_F(ConfigServiceTest, TheLegacyApiUsesTheDispatchPathAndTheLegacyLayout)
{
    state->legacyLayout = true;
    // The reply has to name version 1 as well, since applying it sets the version again and the
    // last expectation reads it.
    state->config.set("api_version", fake::Json::string("1"));
    RemoteConfig::instance().setApiVersion("1");
    // Setting the version alone is followed by working out the mode, which is what selects the
    // dispatch path for the fetch below.
    HostRegistry::instance().recomputeApiMode();
    ASSERT_TRUE(refresh().succeeded());
    const fake::FakeCall call = service.calls().back();
    EXPECT_EQ(call.transport, "GET");
    EXPECT_EQ(call.endpoint, "/light/dispatch/v2?cmd=const");
    EXPECT_EQ(RemoteConfig::instance().text("greeting"), "hello\nworld");
    EXPECT_EQ(RemoteConfig::instance().apiVersion(), "1");
}

TEST_F(ConfigServiceTest, ARefusalCarriesTheServiceReasonAndChangesNothing)
{
    RemoteConfig::instance().replace({{"kept", QStringLiteral("yes")}});
    state->status = "fail";
    state->reason = "maintenance";
    const RefreshOutcome outcome = refresh();
    ASSERT_FALSE(outcome.succeeded());
    try {
        // The outcome carries the failure as an exception pointer, so its type can only be checked
        // by throwing it again.
        std::rethrow_exception(outcome.failure);
    } catch (const MessageException &refusal) {
        EXPECT_EQ(refusal.text(), std::optional<QString>("maintenance"));
    } catch (...) {
        ADD_FAILURE() << "not a refusal";
    }
    // The map set before the fetch is untouched, so a refusal ends before anything is applied.
    EXPECT_EQ(RemoteConfig::instance().text("kept"), "yes");
    EXPECT_FALSE(api->marks().isInFlight("config"));
}

// `storedOnFailure` is the option passed to the refresh, and nullopt leaves the choice to the
// rule. `usesStored` is both the expected success and the sign that the stored data was applied.
struct FallbackCase {
    const char *name;
    bool hostConfirmed;
    std::optional<bool> storedOnFailure;
    bool usesStored;
};

class StoredFallbackTest : public ConfigServiceTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(StoredFallbackTest, ADeadHostFallsBackOnlyWhenTheRuleSaysSo)
{
    const FallbackCase c = GetParam();
    runTask(secureWrite("serverConfig", QStringLiteral(R"({"status":"ok","config":{"from":"storage"}})")));
    RemoteConfig::instance().setApiVersion("7");
    // Starting and stopping a service gives a port on which nothing listens any more, so the
    // connection fails at once and not by a timeout.
    fake::FakeService dead;
    const int port = dead.start();
    dead.stop();
    useBase(QStringLiteral("http://127.0.0.1:%1").arg(port));
    HostRegistry::instance().setHostConfirmed(c.hostConfirmed);

    RefreshConfigOptions options;
    options.storedOnFailure = c.storedOnFailure;
    const RefreshOutcome outcome = refresh(options);
    EXPECT_EQ(outcome.succeeded(), c.usesStored) << c.name;
    if (c.usesStored) {
        EXPECT_EQ(RemoteConfig::instance().text("from"), "storage") << c.name;
    } else {
        EXPECT_FALSE(RemoteConfig::instance().contains("from")) << c.name;
        // The version was set to "7" before the fetch, so the "3" shows that a failure without
        // stored data puts it back to its default.
        EXPECT_EQ(RemoteConfig::instance().apiVersion(), "3") << c.name;
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const ApiException &) {
        } catch (...) {
            ADD_FAILURE() << c.name << ": not an API failure";
        }
    }
}

// Without an explicit option the stored configuration is used only while no host is confirmed. An
// explicit true or false overrides this in both directions: "asked for" uses it despite a
// confirmed host, and "refused" fails although none is confirmed.
INSTANTIATE_TEST_SUITE_P(Table, StoredFallbackTest,
                         ::testing::Values(FallbackCase{"no host yet", false, std::nullopt, true},
                                           FallbackCase{"host confirmed", true, std::nullopt, false},
                                           FallbackCase{"asked for", true, true, true},
                                           FallbackCase{"refused", false, false, false}),
                         ConfigTest::caseName<::testing::TestParamInfo<FallbackCase>>);

TEST_F(ConfigServiceTest, AFetchForAnotherHostGoesThereWithTheHostsMode)
{
    fake::FakeService other;
    auto otherState = std::make_shared<fake::ConfigEndpointState>();
    otherState->config = fake::Json::object({{"from", fake::Json::string("other")}});
    fake::addConfigEndpoints(other, otherState);
    ASSERT_GT(other.start(), 0);
    HostRegistry::instance().addKnownHost(qs(other.baseUrl()));

    RefreshConfigOptions options;
    // Only this refresh is sent to the other host. The base stays the fixture's service, which
    // must not see a call.
    options.host = qs(other.baseUrl());
    ASSERT_TRUE(refresh(options).succeeded());
    EXPECT_EQ(other.callCount(kConfigPath), 1u);
    EXPECT_EQ(configCalls(), 0u);
    EXPECT_EQ(RemoteConfig::instance().text("from"), "other");
    // `other` is destroyed at the end of this body, before TearDown runs, so the client and its
    // connections have to go here already.
    ServiceLocator::instance().reset();
    api.reset();
}

TEST_F(ConfigServiceTest, TheTimerTickFetchesOnlyOnceTheIntervalHasPassed)
{
    HostRegistry::instance().setHostConfirmed(true);
    QDateTime now = QDateTime::currentDateTime();
    // The marks take their time from this variable, so a test can let minutes pass without
    // waiting.
    api->marks().setClock([&] { return now; });
    ASSERT_TRUE(refresh().succeeded());
    ASSERT_EQ(configCalls(), 1u);
    ConfigSchedule &schedule = ConfigSchedule::instance();
    ASSERT_EQ(schedule.configUpdateInterval(), 15);

    // 14 minutes are less than the interval of 15, so this tick does nothing. Two more make 16,
    // and the next tick fetches.
    now = now.addSecs(14 * 60);
    schedule.tick();
    settle();
    EXPECT_EQ(configCalls(), 1u);

    now = now.addSecs(2 * 60);
    schedule.tick();
    ASSERT_TRUE(spinUntil([&] { return configCalls() == 2u; }));
    // The service counts a call before its reply has been handled, so the end of the fetch is
    // awaited separately.
    EXPECT_TRUE(spinUntil([&] { return !api->marks().isInFlight("config"); }));

    settle();
    const std::optional<QDateTime> next = parseNextConfig(preferences->prefsGetString("nextConfig").value_or(""));
    ASSERT_TRUE(next);
    // The stored time is counted from the moved clock and lies 12 minutes ahead, earlier than the
    // interval of 15 minutes.
    EXPECT_EQ(*next, now.addSecs(12 * 60));
}

TEST_F(ConfigServiceTest, AFetchInFlightKeepsASecondOneFromStarting)
{
    // The scenario holds the reply back, which keeps the first fetch open while the second refresh
    // is asked for.
    service.setScenario(kConfigPath, {0, true});
    auto first = config->refresh();
    ASSERT_TRUE(spinUntil([&] { return configCalls() == 1u; }));
    // The second refresh counts as a success although it sent nothing, so success does not mean
    // that new data has been applied.
    EXPECT_TRUE(refresh().succeeded());
    EXPECT_EQ(configCalls(), 1u);
    service.releaseStalls();
    service.clearScenarios();
}

TEST_F(ConfigServiceTest, AFreshConfigurationIsReappliedFromTheCacheWhenAsked)
{
    HostRegistry::instance().setHostConfirmed(true);
    ASSERT_TRUE(refresh().succeeded());
    // Emptying the map makes the source visible: with no second call to the service, the greeting
    // can only come back from the cache.
    RemoteConfig::instance().replace({});
    RefreshConfigOptions options;
    options.maxAge = 60s;
    options.applyCached = true;
    ASSERT_TRUE(refresh(options).succeeded());
    EXPECT_EQ(configCalls(), 1u);
    EXPECT_EQ(RemoteConfig::instance().text("greeting"), "hello\nworld");
}

TEST_F(ConfigServiceTest, ALanguageSwitchDuringAFetchFetchesTheNewLanguageAfterwards)
{
    state->configByLanguage["zh_hans"] = fake::Json::object({{"greeting", fake::Json::string("你好")}});
    int applications = 0;
    menus.onLoad = [&] {
        // The switch happens inside the first application, when the fetch for "en" has already
        // been answered. Counting keeps the second application from doing it again.
        if (++applications == 1)
            AppIdentity::setLang("zh_hans");
    };
    config.emplace(menus.dependents());
    ASSERT_TRUE(refresh().succeeded());

    const auto calls = service.calls();
    // Both calls are there when the one refresh returns, so it fetches the new language itself and
    // does not leave that to a later one.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].fields.textOf("lang"), "en");
    EXPECT_EQ(calls[1].fields.textOf("lang"), "zh_hans");
    const auto &cached = RemoteConfig::instance().configByLanguage();
    // The first reply stays filed under the language it was asked for, not under the one that was
    // current when its application ended.
    EXPECT_EQ(cached.value("en").value("config").toObject().value("greeting").toString(), "hello\\nworld");
    EXPECT_EQ(cached.value("zh_hans").value("config").toObject().value("greeting").toString(), "你好");
    EXPECT_EQ(RemoteConfig::instance().text("greeting"), "你好");
    EXPECT_EQ(RemoteConfig::instance().text("currentLang"), "zh_hans");
}

TEST_F(ConfigServiceTest, AReplyAnnouncingANewerConfigurationStartsARefresh)
{
    // This connects the marks carried by other replies with the refresh; without it the last fetch
    // would not start.
    installConfigRefresher(api, *config);
    HostRegistry::instance().setHostConfirmed(true);
    ASSERT_TRUE(refresh().succeeded());
    ASSERT_EQ(configCalls(), 1u);

    // Another endpoint's reply still carries the mark the configuration was fetched with: nothing to do.
    runTask(fetchTranslations(api, "en"));
    settle();
    EXPECT_EQ(configCalls(), 1u);

    {
        // The service is running and answers from the same state, so the change is made under its
        // lock.
        std::lock_guard lock(state->mutex);
        // One hour ahead (3'600'000 ms) is later than the mark the configuration was fetched with,
        // whatever the time of the run.
        state->configModified = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
    }
    runTask(fetchTranslations(api, "en"));
    EXPECT_TRUE(spinUntil([&] { return configCalls() == 2u; }));
}

// The refreshes the hooks start (a reply's newer mark, the timer's tick) apply with the dependents of the
// refresh they were installed with, whichever other refresh of the thread applied in between: a context's
// configuration never starts another context's parts.
TEST_F(ConfigServiceTest, TheHooksRefreshWithTheDependentsTheyWereGiven)
{
    int loads = 0;
    menus.onLoad = [&] { ++loads; };
    // A second refresh beside the fixture's `config`. Both hooks get this one, while the direct
    // refresh below goes through the other.
    const ConfigRefresh observed(menus.dependents());
    HostRegistry::instance().setHostConfirmed(true);
    QDateTime now = QDateTime::currentDateTime();
    api->marks().setClock([&] { return now; });
    installConfigRefresher(api, observed);
    startRemoteConfig(observed);
    ASSERT_TRUE(refresh().succeeded());
    ASSERT_EQ(configCalls(), 1u);
    EXPECT_EQ(loads, 0) << "the test's own refresh has no dependents";

    {
        std::lock_guard lock(state->mutex);
        state->configModified = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
    }
    runTask(fetchTranslations(api, "en"));
    ASSERT_TRUE(spinUntil([&] { return configCalls() == 2u; }));
    EXPECT_TRUE(spinUntil([&] { return loads == 1; })) << "the newer mark's refresh";

    // A tick during an open fetch would start nothing, so the second fetch has to end before the
    // clock is moved.
    ASSERT_TRUE(spinUntil([&] { return !api->marks().isInFlight("config"); }));
    // 16 minutes exceed the default interval of 15, which makes the configuration due for the
    // tick.
    now = now.addSecs(16 * 60);
    ConfigSchedule::instance().tick();
    ASSERT_TRUE(spinUntil([&] { return configCalls() == 3u; }));
    EXPECT_TRUE(spinUntil([&] { return loads == 2; })) << "the timer's refresh";
}

TEST_F(ConfigServiceTest, ServerTranslationsWinOverTheBuiltInTables)
{
    state->translations["zh_hans"] = fake::Json::object({{"update_button", fake::Json::string("服务器")},
                                                         {"only_server", fake::Json::string("s")}});
    EXPECT_EQ(runTask(fetchTranslations(api, "zh_hans")).value("update_button"), "服务器");
    EXPECT_EQ(service.calls().back().fields.textOf("lang"), "zh_hans");

    HostRegistry::instance().setHostConfirmed(true);
    LocaleModel model(LocaleModel::Options{QStringLiteral("zh_hans"), preferences, QStringLiteral("zh_Hans_CN"), {}});
    runTask(model.loadBuiltInTranslations("zh_hans"));
    const QString builtIn = model.translate("update_button");
    // The built-in text must differ from its key. Otherwise the key could be missing from the
    // table, and the later change would not show that the service's text replaces an existing one.
    ASSERT_NE(builtIn, "update_button");
    model.setTranslationSource(std::make_shared<ApiTranslationSource>(api));
    // The marks record that the table has been fetched, and the last two lines depend on them to
    // see no second call.
    model.setSectionMarks(std::make_shared<ApiSectionMarks>(api));
    runTask(model.refreshTranslations("zh_hans"));
    EXPECT_EQ(model.translate("update_button"), "服务器");
    EXPECT_EQ(model.translate("only_server"), "s");

    // Fetched once, the table is not fetched again until the service announces a newer one.
    const size_t fetched = service.callCount("/api/v3/translations");
    runTask(model.refreshTranslations("zh_hans"));
    EXPECT_EQ(service.callCount("/api/v3/translations"), fetched);
}

TEST_F(ConfigServiceTest, TheStartLeavesTheStoredConfigurationAndTheFirstFetchToTheSplash)
{
    runTask(secureWrite("serverConfig", QStringLiteral(R"({"status":"ok","config":{"stored":"1","greeting":"old"}})")));
    QStringList seen;
    menus.onLoad = [&] { seen << RemoteConfig::instance().text("greeting"); };
    config.emplace(menus.dependents());
    startRemoteConfig(*config);
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a load
    // or a fetch started by mistake the time to show itself.
    spinUntil([] { return false; }, 200ms);
    EXPECT_EQ(seen, QStringList{});
    EXPECT_EQ(configCalls(), 0u);
}

TEST_F(ConfigServiceTest, AFailedFirstFetchIsTriedAgainByTheRefreshTimer)
{
    HostRegistry::instance().setHostConfirmed(true);
    fake::HttpScenario failing;
    failing.errorStatus = 500;
    service.setScenario(kConfigPath, failing);
    // The start comes before the failing fetch, so the timer checked below owes nothing to an
    // applied configuration.
    startRemoteConfig(*config);
    EXPECT_FALSE(refresh().succeeded());
    ASSERT_EQ(configCalls(), 1u);
    EXPECT_FALSE(RemoteConfig::instance().contains("greeting"));

    // The timer runs from the start, whatever the first fetch gave.
    ConfigSchedule &schedule = ConfigSchedule::instance();
    ASSERT_NE(schedule.refreshTimer(), nullptr);
    EXPECT_TRUE(schedule.refreshTimer()->isActive());
    EXPECT_EQ(schedule.configUpdateInterval(), kDefaultConfigIntervalMinutes);

    // A scenario with default values lets the service answer normally again.
    service.setScenario(kConfigPath, fake::HttpScenario{});
    // The clock has not moved, yet this tick fetches: a failed fetch does not count as a fresh
    // configuration, unlike a successful one, which holds ticks back for the interval.
    schedule.tick();
    ASSERT_TRUE(spinUntil([&] { return configCalls() == 2u; }));
    ASSERT_TRUE(spinUntil([&] { return RemoteConfig::instance().contains("greeting"); }));
}

// The demo service's routing settings read as the settings pages read them.
TEST_F(ConfigServiceTest, TheDemoRoutingSettingsReadAsTheSettingsPagesExpect)
{
    // Only the configuration is taken from the demo state, while the marks and translations stay
    // those of the fixture.
    state->config = fake::demoConfigState()->config;
    ASSERT_TRUE(refresh().succeeded());
    const ConfigDerived &derived = RemoteConfig::instance().derived();
    EXPECT_EQ(derived.routingModes.value("split_domain").toString(), "dynamic");
    ASSERT_EQ(derived.popularSites.size(), 3);
    // The entry's addresses must arrive as an array with two elements, and the last entry must be
    // the one named "default", so the order of the list counts too.
    EXPECT_EQ(derived.popularSites.at(1).toObject().value("aliasURL").toArray().size(), 2);
    EXPECT_EQ(derived.popularSites.at(2).toObject().value("name").toString(), "default");
    EXPECT_EQ(RemoteConfig::instance().text("country_setting_hidden"), "kp|IR");
    EXPECT_EQ(RemoteConfig::instance().text("routing_mode_read_more_link"), "https://127.0.0.1/help/routing");
}

}  // namespace
