/*
 * Runs host discovery end to end against fake hosts, closed addresses and hosts that don't answer,
 * and checks which host becomes the base, what is saved and what is reported. A run takes its
 * candidates from saved hosts, saved pages, and built-in or channel lists, probes them, confirms a
 * healthy one and sends it a report whose reply can replace the lists. Results land in the shared
 * HostRegistry, so tests fill it before the run and read it afterwards. Some work goes on after a
 * run has ended, such as storing lists or probing reported hosts, and tests wait for that with
 * spinUntil. Other tests drive a single probe group, a page fetch or a periodic recheck directly.
 */
#include <QJsonArray>

#include "api/endpoints/endpoint_reply.h"
#include "api/hosts/built_in_hosts.h"
#include "api/hosts/host_discovery.h"
#include "api/hosts/host_pages.h"
#include "api/hosts/host_probe.h"
#include "api/transport_errors.h"
#include "core/i18n/locale_model.h"
#include "hosts_fixture.h"

namespace mirrow::test {
namespace {

using app::HostRegistry;
using namespace std::chrono_literals;

// What a run reported through its callbacks. Counts are kept instead of flags so that a callback
// fired twice is noticed.
struct Outcome {
    int found = 0;
    int allFailed = 0;
    QList<QJsonObject> failures;
};

// Adds helpers to run a discovery, read the report that a host received and wait for a probe
// group.
class DiscoveryTest : public HostsTest {
protected:
    void SetUp() override
    {
        HostsTest::SetUp();
        // Blanks the built-in sources before the test body runs, so a candidate can come only from
        // what the test sets up.
        writeSources({});
    }

    // Nothing ships by default in these tests: each one names the sources it uses.
    void writeSources(std::map<QString, QString> values)
    {
        // emplace leaves an existing key alone, so the caller's values survive and just the
        // unnamed sources are blanked.
        for (const char *key : {"hosts/built_in", "hosts/built_in_pages", "hosts/channel_seo"})
            values.emplace(QString::fromLatin1(key), QString());
        writeSettings(values);
    }

    // Runs one discovery to its end and returns what the callbacks saw. The two callbacks set here
    // replace those in the given options.
    Outcome discover(app::DiscoveryOptions options = {})
    {
        // Shared with the callbacks because background work may outlive this call; a reference to
        // a local would dangle then.
        auto outcome = std::make_shared<Outcome>();
        options.onHostFound = [outcome] { ++outcome->found; };
        options.onAllFailed = [outcome](const QList<QJsonObject> &failures) {
            ++outcome->allFailed;
            outcome->failures = failures;
        };
        runTask(app::discoverHosts(std::move(options)), 30s);
        // A copy taken at the end of the run, so callbacks that fire later don't change what the
        // test compares.
        return *outcome;
    }

    // Goes through the recorded calls in order and keeps the fields of the last report. Without a
    // report the result is a default value, in which no field is found.
    static fake::Json lastReport(const FakeHost &host)
    {
        fake::Json fields;
        for (const auto &call : host.service.calls())
            if (call.endpoint == "/api/v3/hub/report")
                fields = call.fields;
        return fields;
    }

    // Flattens a JSON list for comparison. A missing list gives an empty vector, so a test that
    // cares about presence has to check the pointer itself; a JSON null shows as "<null>" to keep
    // it apart from an empty text.
    static std::vector<std::string> texts(const fake::Json *list)
    {
        std::vector<std::string> items;
        if (list)
            for (const auto &item : list->items())
                items.push_back(item.isNull() ? "<null>" : item.text());
        return items;
    }

    // Waits for the futures one after another. The probes already run side by side, so the wait
    // lasts about as long as the slowest one and not the sum.
    static void awaitGroup(std::vector<app::ProbeFuture> futures)
    {
        // The vector is a parameter and not a capture, so the coroutine's own frame holds the
        // futures across its suspensions.
        auto all = [](std::vector<app::ProbeFuture> pending) -> QCoro::Task<> {
            for (auto &future : pending)
                co_await std::move(future);
        };
        runTask(all(std::move(futures)), 20s);
    }

    static std::string str(const QString &text) { return text.toStdString(); }
};

// Mixes a dead, a healthy and an unresponsive host in the channel list. The healthy one must win,
// all three must become known, and the two failures must be reported to the winner.
TEST_F(DiscoveryTest, FirstStartOnTheSeoChannelProbesTheChannelHostsAfterAddingThem)
{
    FakeHost healthy;
    FakeHost builtIn;
    BlackHole blackHole;
    const QString dead = deadHost();
    app::AppIdentity::setChannel("seo");
    // The built-in host is healthy too, but the zero pings checked below show that a success in
    // the channel step ends the search before the built-in step.
    writeSources({{"hosts/channel_seo", joined({dead, healthy.url(), blackHole.url()})}, {"hosts/built_in", builtIn.url()}});

    const Outcome outcome = discover();

    auto &hosts = HostRegistry::instance();
    EXPECT_EQ(outcome.found, 1);
    EXPECT_EQ(outcome.allFailed, 0);
    EXPECT_TRUE(hosts.hostConfirmed());
    EXPECT_EQ(hosts.baseUrl(), healthy.url());
    EXPECT_TRUE(hosts.knownHosts().contains(dead));
    EXPECT_TRUE(hosts.knownHosts().contains(blackHole.url()));
    EXPECT_TRUE(hosts.savedHosts().contains(healthy.url()));
    EXPECT_EQ(builtIn.pings(), 0u);
    // Status -1 marks a failed probe and 1 a healthy one.
    EXPECT_EQ(hosts.hostStatusOf(dead)->status, -1);
    EXPECT_EQ(hosts.hostStatusOf(healthy.url())->status, 1);

    // The failed hosts of the confirming step are reported to the chosen host.
    ASSERT_EQ(healthy.reports(), 1u);
    const fake::Json report = lastReport(healthy);
    std::vector<std::string> invalid = texts(report.find("hub_invalid"));
    // Both sides are sorted because a refused connection and a timeout finish in no fixed order.
    std::sort(invalid.begin(), invalid.end());
    std::vector<std::string> expected{str(dead), str(blackHole.url())};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(invalid, expected);
    // The report's lists run in parallel, so two failed hosts need two messages and two error
    // codes.
    EXPECT_EQ(texts(report.find("msg")).size(), 2u);
    EXPECT_EQ(texts(report.find("error_code")).size(), 2u);
    EXPECT_NE(report.find("device_model"), nullptr);
}

// One row: what the chosen host answers to the report, and which known hosts and pages must be
// left afterwards.
struct ReportCase {
    const char *name;
    std::vector<std::string> hub;  // "{A}" and "{B}" stand for the two hosts
    std::vector<std::string> needle;
    bool signedIn;
    QStringList expectedKnown;
    QStringList expectedNeedles;
};

class ReportTest : public DiscoveryTest, public ::testing::WithParamInterface<ReportCase> {};

// Starts from one saved host and one saved page, and checks how the report's answer changes the
// working lists and the saved ones.
TEST_P(ReportTest, TheReportsListsReplaceTheWorkingAndSavedOnes)
{
    const ReportCase &c = GetParam();
    FakeHost a;
    FakeHost b;
    // Works on a copy, because replace changes the string in place. The real addresses exist only
    // once the fake hosts have started, so the table has to use placeholders.
    auto expand = [&](const QString &item) {
        QString text = item;
        return text.replace("{A}", a.url()).replace("{B}", b.url());
    };
    {
        std::lock_guard lock(a.hostsState->mutex);
        for (const auto &host : c.hub)
            a.hostsState->hub.push_back(str(expand(qs(host))));
        a.hostsState->needle = c.needle;
    }
    if (c.signedIn) {
        // The signed-in user's token must appear in the report; without a user the field is sent
        // empty.
        app::User user;
        user.token = "tok-9";
        session.user = user;
    }
    auto &hosts = HostRegistry::instance();
    hosts.setSavedHosts({a.url()});
    hosts.setSavedNeedlePages({"https://old.page"});

    const Outcome outcome = discover();
    EXPECT_EQ(outcome.found, 1);

    // Nothing failed before the confirming step: the report's lists are there, and empty.
    const fake::Json report = lastReport(a);
    // Presence and emptiness are checked separately, as a missing list would be a different
    // message to the host than a list with no failures.
    for (const char *key : {"hub_invalid", "msg", "error_type", "error_code"}) {
        ASSERT_NE(report.find(key), nullptr) << key;
        EXPECT_TRUE(report.find(key)->items().empty()) << key;
    }
    EXPECT_EQ(report.textOf("token"), c.signedIn ? "tok-9" : "");

    QStringList expectedKnown;
    for (const QString &host : c.expectedKnown)
        expectedKnown.append(expand(host));
    EXPECT_EQ(hosts.knownHosts(), expectedKnown);
    EXPECT_EQ(hosts.needlePages(), c.expectedNeedles);
    EXPECT_EQ(hosts.savedNeedlePages(), c.expectedNeedles);
    if (!c.hub.empty()) {
        EXPECT_EQ(hosts.savedHosts(), expectedKnown);
        // The registry changes at once but the stored copy is written in the background, so the
        // test waits for it after the run has ended.
        ASSERT_TRUE(spinUntil([&] {
            const auto stored = storedJson("hostList");
            return stored && stored->toArray().size() == expectedKnown.size();
        }));
    } else {
        EXPECT_EQ(hosts.savedHosts(), QStringList{a.url()});
    }
}

// The first row also shows the cleaning of the list: A, B, B and an empty text become A and B. In
// the second row both lists come back empty, and an empty list must not wipe what was there, so
// host A and the old page stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportTest,
    ::testing::Values(ReportCase{"hubAndNeedle", {"{A}", "{B}", "{B}", ""}, {"https://new.page"}, true,
                                 {"{A}", "{B}"}, {"https://new.page"}},
                      ReportCase{"emptyHubKeepsTheLists", {}, {}, false, {"{A}"}, {"https://old.page"}}),
    [](const auto &param) { return std::string(param.param.name); });

// The saved list already holds the chosen host, so only the end of the run can put it before the dead one.
TEST_F(DiscoveryTest, AReportWithoutAHubListStillSavesTheHostsHealthyFirst)
{
    FakeHost healthy;
    const QString dead = deadHost();
    {
        std::lock_guard lock(healthy.hostsState->mutex);
        // Leaves the list out of the answer, so the report can't be what rewrites the saved hosts.
        healthy.hostsState->reportWithoutHub = true;
    }
    auto &hosts = HostRegistry::instance();
    hosts.setSavedHosts({dead, healthy.url()});
    // Storage starts with the dead host first, so the wait below can't succeed on the initial
    // content.
    ASSERT_TRUE(runTask(app::secureWrite("hostList", QStringLiteral("[\"%1\",\"%2\"]").arg(dead, healthy.url()))));

    EXPECT_EQ(discover().found, 1);
    EXPECT_EQ(hosts.baseUrl(), healthy.url());
    EXPECT_EQ(healthy.reports(), 1u);
    // JSON arrays compare in order, so this asks for the healthy host in front and the dead one
    // still kept.
    const QJsonArray healthyFirst{healthy.url(), dead};
    ASSERT_TRUE(spinUntil([&] {
        const auto stored = storedJson("hostList");
        return stored && stored->toArray() == healthyFirst;
    }));
}

// Host a wins the run but then reports a list that names only b. The base has to be one of the
// reported hosts, so it moves to b.
TEST_F(DiscoveryTest, AHubListWithoutTheBaseMakesAReportedHostTheBase)
{
    FakeHost a;
    FakeHost b;
    {
        std::lock_guard lock(a.hostsState->mutex);
        a.hostsState->hub = {str(b.url())};
    }
    HostRegistry::instance().setSavedHosts({a.url()});
    EXPECT_EQ(discover().found, 1);
    // The reported hosts are probed in the background; the first healthy one becomes the base.
    ASSERT_TRUE(spinUntil([&] { return HostRegistry::instance().baseUrl() == b.url(); }));
    // The saved list must lose a as well; otherwise the next start would go back to a host that
    // the report left out.
    ASSERT_TRUE(spinUntil([&] { return HostRegistry::instance().savedHosts() == QStringList{b.url()}; }));
}

// The first host answers its pings but without the expected mark, so reaching a server isn't
// enough to count as healthy.
TEST_F(DiscoveryTest, APingWithoutMarkIsAFailureForTheRestOfTheRun)
{
    FakeHost unmarked;
    FakeHost healthy;
    fake::setPingAnswer(unmarked.service, false);
    // The unmarked host is in both the saved and the built-in list, which gives the run a chance
    // to probe it twice.
    writeSources({{"hosts/built_in", joined({unmarked.url(), healthy.url()})}});
    HostRegistry::instance().setSavedHosts({unmarked.url()});

    const Outcome outcome = discover();
    EXPECT_EQ(outcome.found, 1);
    EXPECT_EQ(HostRegistry::instance().baseUrl(), healthy.url());
    EXPECT_EQ(HostRegistry::instance().hostStatusOf(unmarked.url())->status, -1);
    // Probed in the first step only: the built-in step leaves it out.
    EXPECT_EQ(unmarked.pings(), 1u);
    EXPECT_EQ(texts(lastReport(healthy).find("hub_invalid")), std::vector<std::string>{str(unmarked.url())});
}

// Once a timeout has been seen, an HTTP host that answers confirms that there is a host but isn't
// chosen yet, in case a custom-transport host of the same group also answers. The previous base,
// the saved list and the callback count must stay untouched until the group ends.
TEST_F(DiscoveryTest, AfterATimeOutAnHttpHostIsOnlyAFallbackUntilItsGroupEnds)
{
    FakeHost http;
    BlackHole blackHole;
    auto &hosts = HostRegistry::instance();
    hosts.setKnownHosts({"https://previous.test", http.url(), blackHole.url()});
    hosts.setBaseUrl("https://previous.test");
    hosts.setTimeoutSeen();

    int found = 0;
    app::ProbeGroupOptions group;
    group.onHostFound = [&] { ++found; };
    group.hosts = QStringList{http.url(), blackHole.url()};
    // Probes may not accept an answer once a host is confirmed, yet the group's own fallback must
    // still be chosen at its end.
    group.acceptAfterConfirmed = false;
    // Bounds the wait for the unresponsive host. It is also what keeps the group open long enough
    // to observe the state between confirmation and choice.
    group.timeout = 1500ms;
    // The callback refers to a local counter, so the futures have to be awaited before the test
    // returns.
    auto futures = app::probeHostGroup(std::move(group));

    // Confirmation comes before the choice: the flag is already true while the base is still the
    // old one.
    ASSERT_TRUE(spinUntil([&] { return hosts.hostConfirmed(); }));
    EXPECT_EQ(hosts.baseUrl(), "https://previous.test");
    EXPECT_TRUE(hosts.savedHosts().isEmpty());
    EXPECT_EQ(found, 0);

    // The group ends without a custom-transport host: its fallback is chosen after all.
    awaitGroup(std::move(futures));
    EXPECT_EQ(hosts.baseUrl(), http.url());
    EXPECT_EQ(hosts.savedHosts(), QStringList{http.url()});
    EXPECT_EQ(found, 1);
}

// With both kinds of host healthy, the custom transport wins after a timeout regardless of which
// answers first.
TEST_F(DiscoveryTest, AfterATimeOutACustomTransportHostOfTheGroupIsChosen)
{
    FakeHost http;
    FakeHost wire;
    // The transport must be started before its address is read.
    ASSERT_GT(wire.service.startCustomTransport(), 0);
    const QString tcp = qs(wire.service.customTransportBaseUrl());
    auto &hosts = HostRegistry::instance();
    hosts.setKnownHosts({http.url(), tcp});
    hosts.setBaseUrl("https://previous.test");
    hosts.setTimeoutSeen();

    int found = 0;
    app::ProbeGroupOptions group;
    group.onHostFound = [&] { ++found; };
    group.hosts = QStringList{http.url(), tcp};
    awaitGroup(app::probeHostGroup(std::move(group)));
    EXPECT_EQ(hosts.baseUrl(), tcp);
    // The API mode follows the new base, so later requests use the matching transport.
    EXPECT_EQ(hosts.apiMode(), "zpq");
    EXPECT_TRUE(hosts.savedHosts().contains(tcp));
    EXPECT_EQ(found, 1);
}

// A group that may not accept answers once a host is confirmed (the later discovery steps) still prefers
// its custom-transport host to the HTTP fallback that confirmed the host first.
TEST_F(DiscoveryTest, AfterATimeOutTheGroupsOwnFallbackDoesNotShutOutItsCustomTransportHost)
{
    // Both hosts are healthy; the delay below fixes the order in which they answer.
    FakeHost http;
    FakeHost wire;
    ASSERT_GT(wire.service.startCustomTransport(), 0);
    fake::ZpqScenario slow;
    slow.kind = fake::ZpqScenarioKind::Answer;
    // 400 ms lets the HTTP host answer and confirm first, and stays well inside the 1500 ms of the
    // group, so the later answer still counts.
    slow.delay = 400ms;
    wire.service.setZpqScenario("/api/v3/ping", slow);
    const QString tcp = qs(wire.service.customTransportBaseUrl());
    auto &hosts = HostRegistry::instance();
    hosts.setKnownHosts({http.url(), tcp});
    hosts.setBaseUrl("https://previous.test");
    hosts.setTimeoutSeen();

    int found = 0;
    app::ProbeGroupOptions group;
    group.onHostFound = [&] { ++found; };
    group.hosts = QStringList{http.url(), tcp};
    group.acceptAfterConfirmed = false;
    group.timeout = 1500ms;
    auto futures = app::probeHostGroup(std::move(group));
    ASSERT_TRUE(spinUntil([&] { return hosts.hostConfirmed(); }));
    EXPECT_EQ(hosts.baseUrl(), "https://previous.test");

    awaitGroup(std::move(futures));
    EXPECT_EQ(hosts.baseUrl(), tcp);
    // Only the winner is saved; the HTTP fallback leaves no trace in the list.
    EXPECT_EQ(hosts.savedHosts(), QStringList{tcp});
    EXPECT_EQ(found, 1);
}

// Takes the fallback through a whole run: with no custom-transport host at all, the run must still
// choose the HTTP host and report success exactly once.
TEST_F(DiscoveryTest, ATimedOutRunWithOnlyHttpHostsStillEndsWithHostFound)
{
    FakeHost http;
    BlackHole blackHole;
    auto &hosts = HostRegistry::instance();
    hosts.setSavedHosts({blackHole.url(), http.url()});
    hosts.setTimeoutSeen();
    const Outcome outcome = discover();
    EXPECT_EQ(outcome.found, 1);
    EXPECT_EQ(outcome.allFailed, 0);
    EXPECT_EQ(hosts.baseUrl(), http.url());
}

// The saved hosts and the built-in one all fail, so the failure callback fires once with the
// collected errors. The manual host is healthy but isn't counted as found by the run; it takes
// over later, in the background.
TEST_F(DiscoveryTest, WhenEverySourceFailsTheFailuresAreGroupedAndTheManualHostTriedAgain)
{
    FakeHost manual;
    BlackHole blackHole;
    const QString dead = deadHost();
    writeSources({{"hosts/built_in", joined({dead})}});
    auto &hosts = HostRegistry::instance();
    hosts.setSavedHosts({dead, blackHole.url()});
    confirmAdmin();
    ASSERT_TRUE(runTask(preferences->prefsSetString("host", manual.url())));

    const Outcome outcome = discover();
    EXPECT_EQ(outcome.found, 0);
    EXPECT_EQ(outcome.allFailed, 1);
    ASSERT_FALSE(outcome.failures.isEmpty());
    // Each failure names its host and carries an error object with a message that isn't empty.
    for (const QJsonObject &failure : outcome.failures) {
        EXPECT_TRUE(failure.value("host").isString());
        EXPECT_FALSE(failure.value("error").toObject().value("message").toString().isEmpty());
    }
    // The first known host is the base meanwhile, until the manual host answers in the background (on a
    // busy machine that may already have happened); the black hole never becomes it.
    EXPECT_TRUE(hosts.baseUrl() == dead || hosts.baseUrl() == manual.url()) << hosts.baseUrl().toStdString();
    ASSERT_TRUE(spinUntil([&] { return hosts.hostConfirmed() && hosts.baseUrl() == manual.url(); }));
}

// The single saved host is dead, so the run finds nothing new. Because the manual host is still
// confirmed at the end, the run counts as a success and the report goes to it.
TEST_F(DiscoveryTest, ARunWhoseHostStaysConfirmedEndsWithHostFound)
{
    FakeHost manual;
    const QString dead = deadHost();
    confirmAdmin();
    ASSERT_TRUE(runTask(preferences->prefsSetString("host", manual.url())));
    auto &hosts = HostRegistry::instance();
    hosts.setSavedHosts({dead});
    hosts.setBaseUrl(manual.url());
    hosts.setHostConfirmed(true);

    const Outcome outcome = discover({{}, true, std::nullopt, {}});
    EXPECT_EQ(outcome.found, 1);
    EXPECT_EQ(outcome.allFailed, 0);
    EXPECT_EQ(manual.reports(), 1u);
}

// The candidate comes only from a saved page: the list is fetched, decrypted and probed, and its
// host becomes known and the base.
TEST_F(DiscoveryTest, HostsOfSavedPagesAreProbed)
{
    FakeHost publisher;
    FakeHost listed;
    {
        std::lock_guard lock(publisher.hostsState->mutex);
        // The host list is encrypted with the test storage key and placed between the two block
        // markers, which is how the page reader finds it.
        publisher.hostsState->pages["/pages/hubs"] = fake::hostListPage(
            str(app::hostBlockOpening()), str(app::hostBlockClosing()),
            {fake::encryptHostList(kTestStorageKey, {str(listed.url())})}, true);
    }
    HostRegistry::instance().setSavedNeedlePages({publisher.pageUrl("/pages/hubs")});

    const Outcome outcome = discover();
    EXPECT_EQ(outcome.found, 1);
    EXPECT_EQ(HostRegistry::instance().baseUrl(), listed.url());
    EXPECT_TRUE(HostRegistry::instance().knownHosts().contains(listed.url()));
    // The publisher served the page but isn't itself a candidate, so it must not be probed.
    EXPECT_EQ(publisher.pings(), 0u);
}

// The saved page lists just a dead host, so the run has to go on to the built-in pages. One of
// those is the same page again, and the other repeats the dead host next to a healthy one.
TEST_F(DiscoveryTest, TheLastStepFetchesOnlyBuiltInPagesNotAlreadyTried)
{
    FakeHost publisher;
    FakeHost listed;
    const QString dead = deadHost();
    {
        std::lock_guard lock(publisher.hostsState->mutex);
        const std::string open = str(app::hostBlockOpening());
        const std::string close = str(app::hostBlockClosing());
        publisher.hostsState->pages["/pages/saved"] =
            fake::hostListPage(open, close, {fake::encryptHostList(kTestStorageKey, {str(dead)})});
        publisher.hostsState->pages["/pages/built-in"] =
            fake::hostListPage(open, close, {fake::encryptHostList(kTestStorageKey, {str(dead), str(listed.url())})});
    }
    writeSources({{"hosts/built_in_pages", joined({publisher.pageUrl("/pages/saved"), publisher.pageUrl("/pages/built-in")})}});
    HostRegistry::instance().setSavedNeedlePages({publisher.pageUrl("/pages/saved")});

    const Outcome outcome = discover();
    EXPECT_EQ(outcome.found, 1);
    EXPECT_EQ(HostRegistry::instance().baseUrl(), listed.url());
    // The dead host failed in the saved page's step and is not probed again.
    EXPECT_EQ(texts(lastReport(listed).find("hub_invalid")), std::vector<std::string>{str(dead)});
}

// A page without a block, a missing page and an unreachable server all give an empty list instead
// of an exception, so one bad page can't end a run.
TEST_F(DiscoveryTest, PagesThatGiveNothingGiveAnEmptyList)
{
    FakeHost publisher;
    {
        std::lock_guard lock(publisher.hostsState->mutex);
        publisher.hostsState->pages["/pages/plain"] = "<html><body>nothing here</body></html>";
    }
    EXPECT_TRUE(runTask(app::fetchHostsFromPage(publisher.pageUrl("/pages/plain"))).isEmpty());
    EXPECT_TRUE(runTask(app::fetchHostsFromPage(publisher.pageUrl("/pages/missing"))).isEmpty());
    EXPECT_TRUE(runTask(app::fetchHostsFromPage(deadHost() + "/pages/x")).isEmpty());
}

// The period comes from the remote configuration, in minutes, and is measured from the last
// discovery. The three calls cover no earlier run, a period not yet over and one that is.
TEST_F(DiscoveryTest, ARecheckRunsOnlyOncePerPeriod)
{
    FakeHost host;
    auto &hosts = HostRegistry::instance();
    hosts.setSavedHosts({host.url()});

    // No discovery has run yet: the period counts from this first look.
    app::recheckHosts();
    // The condition can't come true, so this simply lets the event loop run for 300 ms, giving an
    // unwanted probe the time to show up.
    spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(host.pings(), 0u);

    app::RemoteConfig::instance().replace({{"domain_check_period", QStringLiteral("10")}});
    // 180 seconds are 3 minutes, less than the 10 configured, so nothing may be probed yet. With
    // the 2 minutes used further down, the same 3 minutes are enough.
    hosts.setLastDiscoveryAt(QDateTime::currentDateTime().addSecs(-180));
    app::recheckHosts();
    spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(host.pings(), 0u);

    // A period that is not an integer counts as 2 minutes.
    app::RemoteConfig::instance().replace({{"domain_check_period", QStringLiteral("soon")}});
    app::recheckHosts();
    ASSERT_TRUE(spinUntil([&] { return host.pings() == 1u; }));
}

// A recheck after 10 minutes finds another healthy host in the saved list, which must not displace
// the manual one or get it added to the saved hosts.
TEST_F(DiscoveryTest, ARecheckKeepsTheManualHostThatIsTheBase)
{
    FakeHost manual;
    FakeHost other;
    confirmAdmin();
    ASSERT_TRUE(runTask(preferences->prefsSetString("host", manual.url())));
    auto &hosts = HostRegistry::instance();
    hosts.setSavedHosts({other.url()});
    hosts.setBaseUrl(manual.url());
    hosts.setLastDiscoveryAt(QDateTime::currentDateTime().addSecs(-600));
    app::recheckHosts();
    // The report marks the end of the recheck. Either host may receive it, so the sum is awaited.
    ASSERT_TRUE(spinUntil([&] { return manual.reports() + other.reports() == 1u; }));
    EXPECT_EQ(hosts.baseUrl(), manual.url());
    EXPECT_FALSE(hosts.savedHosts().contains(manual.url()));
}

// A single probe without a discovery run: the country in the ping's answer is passed on to the
// locale model as the detected one.
TEST_F(DiscoveryTest, AHealthyPingTellsTheCountryWhileTheTunnelIsDown)
{
    FakeHost host;
    fake::setPingAnswer(host.service, true, "JP");
    const auto result = runTask(app::probeHost(host.url()));
    ASSERT_TRUE(result);
    EXPECT_TRUE(app::isHealthyResult(*result));
    EXPECT_EQ(app::LocaleModel::instance().detectedCountry(), "JP");
}

// Request fields may carry a token, so a host that isn't in the known list must get no request at
// all. The refusal is an error envelope and not an exception.
TEST_F(DiscoveryTest, FieldsGoOnlyToAHostKnownWhenTheRequestLeaves)
{
    FakeHost stranger;
    app::RequestOptions options;
    options.absoluteUrl = true;
    options.baseOverride = stranger.url();
    options.params = app::FieldMap{{"token", "secret-token"}};
    const app::ReplyEnvelope refused = runTask(client->sendRequest(stranger.url() + "/api/v3/echo", options));
    EXPECT_EQ(refused.error().value("reason").toString(), "Host changed");
    EXPECT_EQ(stranger.service.callCount("/api/v3/echo"), 0u);

    // The same options are sent again and only the known list has changed, so the request that now
    // arrives is due to that alone.
    HostRegistry::instance().addKnownHost(stranger.url());
    const app::ReplyEnvelope sent = runTask(client->sendRequest(stranger.url() + "/api/v3/echo", options));
    EXPECT_FALSE(sent.isError());
    EXPECT_EQ(stranger.service.callCount("/api/v3/echo"), 1u);
}

}  // namespace
}  // namespace mirrow::test
