// Public address, provider and country against the fake STUN server, the fake public services over TLS and
// the fake service's ISP lookup.
#include <QJsonDocument>
#include <QJsonObject>

#include "core/i18n/locale_model.h"
#include "fake_public_ip_services.h"
#include "fake_stun_server.h"
#include "nodes_fixture.h"
#include "vpn/public_ip/public_ip_detector.h"
#include "vpn/public_ip/public_ip_services.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;
using app::PublicIpDetector;
using fake::StunAnswer;

// Points the address sources at local fakes: STUN, then the echo, country and summary services
// over TLS, with the provider lookup on the base fixture's service. The detector is built on first
// use, so a test can fill the cache or change the settings beforehand.
class PublicIpTest : public NodesFixture {
protected:
    void SetUp() override
    {
        NodesFixture::SetUp();
        // The servers start before the settings are written, because the ports they get are part
        // of the values.
        ASSERT_GT(stun.start(), 0);
        ASSERT_GT(services.start(), 0);
        // The fake services present certificates of their own authority; without this root the TLS
        // connections would be refused.
        trustPem(services.caPem());
        const QString base = qs(services.baseUrl());
        writeSettings({{"publicIp/echo_url", base + "/echo"},
                       {"publicIp/country_url", base},
                       {"publicIp/summary_url", base + "/json"},
                       {"publicIp/stun_servers", QStringLiteral("127.0.0.1:%1").arg(stun.port())}});
        // The locale model is a singleton that resetState() does not touch, so a country found by
        // an earlier test is cleared here.
        app::LocaleModel::instance().setDetectedCountry(QString());
    }

    void TearDown() override
    {
        m_detector.reset();
        services.stop();
        stun.stop();
        NodesFixture::TearDown();
    }

    // The test bodies are derived classes and cannot reach the private member; this lets them end
    // the detector in the middle of a run.
    void destroyDetector() { m_detector.reset(); }

    PublicIpDetector &detector()
    {
        if (!m_detector) {
            // The tunnel state is read anew at each call, so a test can change tunnelUp while a
            // detection is running. The short retry step and STUN timeout below keep the tests
            // with silent servers quick.
            m_detector = std::make_unique<PublicIpDetector>([this] { return tunnelUp; });
            m_detector->setRetryStep(20ms);
            m_detector->setStunBaseTimeout(100ms);
        }
        return *m_detector;
    }

    void detect(bool retry = false) { runTask(detector().detectPublicIp(retry), 30s); }
    // The provider lookup goes on after the address has been set, so its result has to be waited
    // for. It suits only a first lookup: a provider already known ends the wait at once.
    void waitForIsp() { ASSERT_TRUE(spinUntil([&] { return !detector().isp().isEmpty(); })); }

    // Replaces the whole cache with one address; both dates are milliseconds since the epoch. "DE"
    // and "Cached Net" differ from the fakes' "JP" and "Fake Telecom", so a result shows where it
    // came from. Call it before the detector is first used.
    void storeCache(const QString &ip, qint64 countryAt, qint64 ispAt)
    {
        const QJsonObject entry{{"country", "DE"}, {"country_at", countryAt}, {"country_source", "geojs"},
                                {"isp", "Cached Net"}, {"isp_keyword", "cached"}, {"isp_at", ispAt}};
        runTask(preferences->prefsSetString(
            "ip_meta_cache", QString::fromUtf8(QJsonDocument(QJsonObject{{ip, entry}}).toJson())));
    }

    fake::FakeStunServer stun;
    fake::FakePublicIpServices services;
    bool tunnelUp = false;

private:
    std::unique_ptr<PublicIpDetector> m_detector;
};

TEST_F(PublicIpTest, StunAddressThenCountryServiceThenProvider)
{
    stun.setMappedAddress("198.51.100.23", 40000);
    detect();
    EXPECT_EQ(detector().ipSource(), "stun:127.0.0.1");
    // A STUN answer settles the address, so the echo service is not asked. The country service is
    // then asked about exactly that address.
    EXPECT_EQ(services.calls("/echo"), 0);
    EXPECT_EQ(services.lastCountryPath(), "/v1/ip/country/198.51.100.23");
    EXPECT_EQ(app::LocaleModel::instance().detectedCountry(), "JP");
    EXPECT_EQ(detector().countrySource(), "geojs");

    waitForIsp();
    EXPECT_EQ(detector().publicIp(), "198.51.100.23");
    EXPECT_EQ(detector().isp(), "Fake Telecom");
    EXPECT_EQ(detector().effectiveIspKeyword(), "faketel");
    EXPECT_EQ(detector().ispSource(), "net");
    EXPECT_EQ(detector().lastIp(), "198.51.100.23");

    // The cache holds the one address, its dates in milliseconds.
    const auto stored = preferences->prefsGetString("ip_meta_cache");
    ASSERT_TRUE(stored.has_value());
    const QJsonObject entry = QJsonDocument::fromJson(stored->toUtf8()).object().value("198.51.100.23").toObject();
    EXPECT_EQ(entry.value("country").toString(), "JP");
    EXPECT_EQ(entry.value("isp_keyword").toString(), "faketel");
    // JSON numbers are doubles in Qt, and a double holds present-day milliseconds since the epoch
    // exactly.
    EXPECT_TRUE(entry.value("isp_at").isDouble());
}

// The fake answers of one case and the results expected from them. The name becomes part of the
// test's name, so it has to be unique and made of letters, digits or underscores.
struct FallbackCase {
    const char *name;
    StunAnswer stun;
    fake::PublicIpAnswers answers;
    const char *ip;
    const char *ipSource;
    const char *country;
};

// The summary always says "SG" while the country service says "JP", so the expected country tells
// which of the two was used.
fake::PublicIpAnswers answers(std::string echo, int echoStatus, int countryStatus, std::string summaryIp,
                              int summaryStatus = 200)
{
    fake::PublicIpAnswers a;
    a.echoAnswer = std::move(echo);
    a.echoStatus = echoStatus;
    a.countryStatus = countryStatus;
    a.summaryIp = std::move(summaryIp);
    a.summaryCountry = "SG";
    a.summaryStatus = summaryStatus;
    return a;
}

class PipelineFallbackTest : public PublicIpTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(PipelineFallbackTest, TakesTheNextSourceWhenOneGivesNothing)
{
    const FallbackCase &c = GetParam();
    stun.setAnswer(c.stun);
    services.setAnswers(c.answers);
    // The pair comes back with the country first and the address second.
    const auto [country, ip] = runTask(detector().publicIpPipeline(5s), 30s);
    EXPECT_EQ(ip, QString::fromLatin1(c.ip));
    EXPECT_EQ(country, QString::fromLatin1(c.country));
    EXPECT_EQ(detector().ipSource(), QString::fromLatin1(c.ipSource));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PipelineFallbackTest,
    ::testing::Values(
        FallbackCase{"SilentStunUsesEcho", StunAnswer::Silent, answers("203.0.113.9", 200, 200, "203.0.113.50"),
                     "203.0.113.9", "ipify", "JP"},
        FallbackCase{"ForeignStunAnswerIsIgnored", StunAnswer::ForeignSource,
                     answers("203.0.113.9", 200, 200, "203.0.113.50"), "203.0.113.9", "ipify", "JP"},
        FallbackCase{"EchoTextThatIsNotAnAddressIsIgnored", StunAnswer::Silent,
                     answers("<html>hello</html>", 200, 200, "203.0.113.50"), "203.0.113.50", "ipinfo", "SG"},
        FallbackCase{"FailedEchoUsesSummary", StunAnswer::Silent, answers("", 500, 200, "203.0.113.50"),
                     "203.0.113.50", "ipinfo", "SG"},
        FallbackCase{"FailedCountryServiceKeepsEchoAddress", StunAnswer::Silent,
                     answers("203.0.113.9", 200, 500, "203.0.113.50"), "203.0.113.9", "ipify", "SG"},
        FallbackCase{"SummaryAddressThatIsNotAnAddressIsIgnored", StunAnswer::Silent,
                     answers("", 500, 200, "localhost"), "", "", "SG"},
        FallbackCase{"NothingAnswers", StunAnswer::Silent, answers("", 500, 500, "", 500), "", "", ""}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(PublicIpTest, AServiceOverPlainHttpIsNotAsked)
{
    writeSettings({{"publicIp/echo_url", qs(service.baseUrl()) + "/echo"},
                   {"publicIp/stun_servers", QStringLiteral("127.0.0.1:%1").arg(stun.port())}});
    // The base fixture's service speaks plain HTTP, so its URL is already dropped when the
    // settings are read. The lookup then returns an empty text, and the call count shows that no
    // request was sent.
    EXPECT_FALSE(app::PublicIpServiceUrls::fromSettings().echo.has_value());
    stun.setAnswer(StunAnswer::Silent);
    EXPECT_EQ(runTask(app::lookupIpEcho(2s)), "");
    EXPECT_EQ(service.callCount("/echo"), 0u);
}

// The detector goes (with its tunnel controller) while a STUN server is still being asked: the detection
// ends there, reading nothing of the detector, asking no further server and no other source.
TEST_F(PublicIpTest, ADetectorThatGoesWhileAServerIsAskedAsksNothingMore)
{
    fake::FakeStunServer next;
    ASSERT_GT(next.start(), 0);
    const QString base = qs(services.baseUrl());
    writeSettings({{"publicIp/echo_url", base + "/echo"},
                   {"publicIp/country_url", base},
                   {"publicIp/summary_url", base + "/json"},
                   {"publicIp/stun_servers",
                    QStringLiteral("127.0.0.1:%1|127.0.0.1:%2").arg(stun.port()).arg(next.port())}});
    stun.setAnswer(StunAnswer::Silent);
    // With both servers silent, a detection that carried on would move to the second one and then
    // to the echo service, and the counts below would show it.
    next.setAnswer(StunAnswer::Silent);

    // Kept in a variable instead of being run to its end, so that the detector can go while the
    // first request is open. The task must still complete afterwards.
    auto running = detector().detectPublicIp(false);
    ASSERT_TRUE(spinUntil([&] { return stun.requests() > 0; }, 10s)) << "the first server is asked";
    destroyDetector();
    runTask(std::move(running), 30s);
    EXPECT_EQ(next.requests(), 0) << "no further server after the detector went";
    EXPECT_EQ(services.calls("/echo"), 0);
    next.stop();
}

TEST_F(PublicIpTest, RetriesWhileNoAddressAndStopsWhenTheTunnelComesUp)
{
    stun.setAnswer(StunAnswer::Silent);
    services.setAnswers(answers("", 500, 500, "", 500));
    detect(true);
    // A detection asks the echo service once per round, so 4 calls are 4 rounds before it gives
    // up.
    EXPECT_EQ(services.calls("/echo"), 4);

    services.setAnswers(answers("", 500, 500, "", 500));
    // Read after the answers are set, so the count below starts from whatever the fake reports at
    // this point.
    const int before = services.calls("/echo");
    auto running = detector().detectPublicIp(true);
    ASSERT_TRUE(spinUntil([&] { return services.calls("/echo") == before + 1; }, 20s));
    // Set right after the first round's echo call. The next round must notice the tunnel before
    // asking again, which keeps the count at one more than before.
    tunnelUp = true;
    runTask(std::move(running), 30s);
    EXPECT_EQ(services.calls("/echo"), before + 1);
}

TEST_F(PublicIpTest, ConcurrentCountryRefreshesShareOneDetection)
{
    stun.setAnswer(StunAnswer::Silent);
    // Both are started before either is awaited, so the second finds the first one's detection
    // still pending and joins it: one echo call for two refreshes.
    auto first = detector().refreshPublicCountry();
    auto second = detector().refreshPublicCountry();
    EXPECT_TRUE(detector().detectionPending());
    runTask(std::move(first), 30s);
    runTask(std::move(second), 30s);
    EXPECT_EQ(services.calls("/echo"), 1);
    EXPECT_FALSE(detector().detectionPending());

    // With the tunnel up, neither a refresh nor a scheduled detection leaves anything pending.
    tunnelUp = true;
    runTask(detector().refreshPublicCountry());
    detector().schedulePublicIpDetection();
    EXPECT_FALSE(detector().detectionPending());
}

// Right after start the cache is skipped once, however fresh; later a country younger than a day is used.
TEST_F(PublicIpTest, CachedCountryIsUsedForADayButNotRightAfterStart)
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    storeCache("203.0.113.9", start.toMSecsSinceEpoch(), start.toMSecsSinceEpoch());
    // Provider and address are available from the cache before any lookup has been made.
    EXPECT_EQ(detector().lastIsp(), "Cached Net");
    EXPECT_EQ(detector().effectiveIp(), "203.0.113.9");
    EXPECT_TRUE(detector().skipCountryCacheOnce());

    // The cached "DE" is brand new, yet the service is asked and answers "JP". This uses up the
    // one skip and stores the new country with the current date.
    EXPECT_EQ(runTask(detector().lookupCountryByIp("203.0.113.9", 5s)), "JP");
    EXPECT_EQ(services.calls("/v1/ip/country"), 1);

    struct Age {
        std::chrono::hours age;
        int calls;
        const char *source;
    };
    // The call counts add up, so the order matters. At 23 hours the entry is still valid: the
    // count stays 1 and the source reads "cache:geojs". At 25 hours it is over a day old, and a
    // second call is made.
    for (const Age &c : {Age{23h, 1, "cache:geojs"}, Age{25h, 2, "geojs"}}) {
        // The capture copies the Age behind the reference and the start time, so the clock stays
        // valid after the loop has moved on.
        detector().setClock([=] { return start.addSecs(std::chrono::seconds(c.age).count()); });
        EXPECT_EQ(runTask(detector().lookupCountryByIp("203.0.113.9", 5s)), "JP");
        EXPECT_EQ(services.calls("/v1/ip/country"), c.calls) << c.age.count();
        EXPECT_EQ(detector().countrySource(), c.source) << c.age.count();
    }
}

TEST_F(PublicIpTest, ProviderComesFromTheCacheOnlyAfterTheFirstLookup)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    storeCache("203.0.113.9", now, now);
    runTask(detector().updatePublicIp("203.0.113.9"));
    waitForIsp();
    // The cached provider is fresh, but the first lookup still goes to the service.
    EXPECT_EQ(detector().ispSource(), "net");
    EXPECT_EQ(service.callCount("/api/v3/isp/lookup"), 1u);

    runTask(detector().updatePublicIp("203.0.113.9"));
    // The provider is already filled from the first round, so waitForIsp() would return at once;
    // this waits for the second lookup itself.
    runTask(detector().awaitPublicIpAndIsp());
    EXPECT_EQ(detector().ispSource(), "cache");
    EXPECT_EQ(service.callCount("/api/v3/isp/lookup"), 1u);
}

TEST_F(PublicIpTest, ANewAddressFallsBackToTheLastProviderUntilItsLookupAnswers)
{
    runTask(detector().updatePublicIp("203.0.113.9"));
    waitForIsp();
    fake::HttpScenario stall;
    // The request is accepted but gets no reply until the stalls are released, which holds the
    // lookup open during the checks.
    stall.stall = true;
    service.setScenario("/api/v3/isp/lookup", stall);

    runTask(detector().updatePublicIp("203.0.113.77"));
    EXPECT_EQ(detector().publicIp(), "203.0.113.77");
    // The old provider is not credited to the new address: isp() and effectiveIsp() are empty, and
    // lastIsp() alone still names it.
    EXPECT_EQ(detector().isp(), "");
    EXPECT_EQ(detector().effectiveIsp(), "");
    EXPECT_EQ(detector().lastIsp(), "Fake Telecom");
    // Lets the held request end before TearDown stops the service.
    service.releaseStalls();
}

TEST_F(PublicIpTest, AddressesAreIgnoredWhileTheTunnelIsUp)
{
    tunnelUp = true;
    runTask(detector().updatePublicIp("203.0.113.9"));
    EXPECT_EQ(detector().publicIp(), "");
    runTask(detector().detectPublicIp(false), 30s);
    // Still the empty country that SetUp put there, so the detection changed nothing.
    EXPECT_EQ(app::LocaleModel::instance().detectedCountry(), "");
}

TEST_F(PublicIpTest, CorruptCacheIsIgnored)
{
    runTask(preferences->prefsSetString("ip_meta_cache", "{not json"));
    // Text that cannot be parsed counts as an empty cache, so there is no last address to fall
    // back on either.
    EXPECT_TRUE(detector().ipMetaCache().isEmpty());
    EXPECT_EQ(detector().effectiveIp(), "");
}

TEST_F(PublicIpTest, ConfiguredStunServersReplaceTheBuiltInOnesOnlyWhenUsable)
{
    const QList<app::StunServer> builtIn = app::builtInStunServers();
    ASSERT_EQ(builtIn.size(), 1);
    struct Case {
        const char *value;
        QList<app::StunServer> expected;
    };
    // An empty list and text that is not JSON both leave the built-in servers in place. In the
    // last case the brackets separate the IPv6 host from its port, giving 2001:db8::1 and 5349,
    // and the entry without a port gets 3478, the standard STUN port.
    const Case cases[] = {
        {"[]", builtIn},
        {"not json", builtIn},
        {R"(["stun.example.org:19302", "[2001:db8::1]:5349", "plain.example.org"])",
         {{"stun.example.org", 19302}, {"2001:db8::1", 5349}, {"plain.example.org", 3478}}},
    };
    for (const Case &c : cases) {
        // Replaces the remote values for each case in turn; resetState() clears them when the test
        // ends.
        app::RemoteConfig::instance().replace({{"stun_servers", QString::fromUtf8(c.value)}});
        EXPECT_EQ(app::stunServers(), c.expected) << c.value;
    }
}

}  // namespace
}  // namespace mirrow::test
