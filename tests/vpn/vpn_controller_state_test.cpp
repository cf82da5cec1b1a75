/*
 * Checks the state a VpnController keeps: the tunnel flag, the verification value, routing
 * preferences, tunnel properties and the restored address cache. Cases drive the controller
 * through the fixture's scripted channel, then read its getters, its change signal or the
 * published analytics values; the engine cases build their own controller on a shared messenger,
 * with a method channel acting as the host. Stored preferences have to be in place before the
 * first controller() call, because later changes to them are not picked up. Replies arrive
 * asynchronously, so checks come after spinUntil, settle or runTask. The packet-tunnel lookup at
 * the end needs only a folder tree and no controller.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "binary_messenger.h"
#include "channels/tunnel_backend.h"
#include "core/boot_stage.h"
#include "core/identity/app_identity.h"
#include "core/identity/device_context.h"
#include "core/logs/log_shipping_agent.h"
#include "core/service_locator.h"
#include "method_channel.h"
#include "support/run_task.h"
#include "vpn/vpn_channel.h"
#include "vpn_controller_fixture.h"
#include "support/case_names.h"

using namespace mirrow;
using namespace std::chrono_literals;
using app::ChannelReply;
using app::VpnController;
using test::VpnControllerTest;

namespace {


// --- Calls from the host ---

TEST_F(VpnControllerTest, HelperUnavailableMeansTheTunnelIsDownAndAlwaysNotifies)
{
    EXPECT_FALSE(channel->deliver("vpn_helper_unavailable")) << "no handler until the listener is installed";
    controller().listenVpnChannel();
    // Tunnel and verification are raised before the spy is attached, so whatever these setters do
    // cannot enter the signal count.
    controller().setTunneled(true);
    controller().setConnected(app::Verification::Verified);
    QSignalSpy changed(&controller(), &app::Listenable::changed);

    EXPECT_TRUE(channel->deliver("vpn_helper_unavailable"));
    EXPECT_FALSE(controller().tunneled());
    EXPECT_EQ(controller().connected(), app::Verification::Pending);
    EXPECT_EQ(changed.count(), 1);

    channel->deliver("vpn_helper_unavailable");
    EXPECT_EQ(changed.count(), 2) << "also when the app believed the tunnel down already";

    // The flag is raised again first, because after the previous call it is false and a wrongly
    // handled method would go unnoticed. The count staying at 2 also shows that setTunneled does
    // not emit the signal itself.
    controller().setTunneled(true);
    channel->deliver("something_else");
    EXPECT_TRUE(controller().tunneled());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(VpnControllerTest, OverTheEngineTheHostsCallsAreAnsweredWithNullOnceListening)
{
    engine::BinaryMessenger messenger;
    // Host and controller meet only because both channels use this name on the same messenger.
    engine::MethodChannel host(&messenger, channels::kVpnChannelName);
    VpnController vpn(test::vpnDependencies(app::createEngineVpnChannel(&messenger)));
    vpn.setTunneled(true);

    // Empty means that no reply has arrived yet, which is different from a reply that arrived
    // carrying null.
    std::optional<ChannelReply> reply;
    host.invokeMethod("vpn_helper_unavailable", {}, [&](const ChannelReply &r) { reply = r; });
    ASSERT_TRUE(test::spinUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->isNotImplemented()) << "before the listener the host's call finds no handler";
    EXPECT_TRUE(vpn.tunneled());

    vpn.listenVpnChannel();
    // With the listener in place an unknown method gets the same answer as the known one: success
    // with an invalid QVariant, not "not implemented".
    for (const char *method : {"vpn_helper_unavailable", "unknown"}) {
        // Without the reset, spinUntil would be satisfied at once by the reply of the previous
        // round.
        reply.reset();
        host.invokeMethod(method, {}, [&](const ChannelReply &r) { reply = r; });
        ASSERT_TRUE(test::spinUntil([&] { return reply.has_value(); }));
        EXPECT_TRUE(reply->isSuccess()) << method;
        EXPECT_FALSE(reply->value.isValid()) << method;
    }
    EXPECT_FALSE(vpn.tunneled());
}

TEST_F(VpnControllerTest, OverTheEngineCallsWithoutArgumentsCarryNone)
{
    engine::BinaryMessenger messenger;
    engine::MethodChannel host(&messenger, channels::kVpnChannelName);
    QList<engine::MethodCall> seen;
    // The host's side must have its handler before the controller sends anything, and it has to
    // answer each call, since both tasks below wait for a result.
    host.setMethodCallHandler([&](const engine::MethodCall &call, std::shared_ptr<engine::MethodResultSink> result) {
        seen.append(call);
        result->success(call.method == "access" ? QVariant(QString("0")) : QVariant(QString("v")));
    });
    VpnController vpn(test::vpnDependencies(app::createEngineVpnChannel(&messenger)));
    test::runTask(vpn.loadAccess());
    EXPECT_EQ(test::runTask(vpn.fetchTunnelProperty("k")), QString("v"));
    ASSERT_EQ(seen.size(), 2);
    // A call without arguments arrives with an invalid QVariant rather than an empty map, whereas
    // the property request carries a map holding its key.
    EXPECT_FALSE(seen.at(0).arguments.isValid());
    EXPECT_EQ(seen.at(1).arguments.toMap().value("key"), "k");
    EXPECT_EQ(vpn.accessCode(), QString("0"));
}

// --- Publishing the state ---

TEST_F(VpnControllerTest, TheFirstSetAlwaysPublishesAndARepeatDoesNot)
{
    // Held by reference, so each lookup below sees what the latest setter published.
    const auto &properties = analytics->userProperties();
    // Pending is already the initial value, so this publication cannot come from a comparison with
    // the old state. Analytics gets the text "0" while the log attributes get the number 0.
    controller().setConnected(app::Verification::Pending);
    EXPECT_EQ(properties.value("connected"), "0");
    EXPECT_EQ(app::logAttributes().value("connected"), 0);

    // Overwriting the property behind the controller's back makes a second publication visible: it
    // would put "0" back in place of the sentinel.
    test::runTask(analytics->setAnalyticsUserProperty("connected", QString("sentinel")));
    controller().setConnected(app::Verification::Pending);
    EXPECT_EQ(properties.value("connected"), "sentinel") << "the same value is not published twice";

    controller().setTunneled(false);
    EXPECT_EQ(properties.value("tunneled"), "false") << "the first call publishes even the current value";
    controller().setTunneled(true);
    controller().setConnected(app::Verification::Failed);
    EXPECT_EQ(properties.value("tunneled"), "true");
    EXPECT_EQ(properties.value("connected"), "-1");
    EXPECT_EQ(app::logAttributes().value("connected"), -1);

    // The verification stands at Failed here, published as "-1". Lowering the tunnel sets it back
    // to Pending and publishes that change too, hence "0".
    controller().setTunneled(false);
    EXPECT_EQ(controller().connected(), app::Verification::Pending) << "a tunnel going down is no longer verified";
    EXPECT_EQ(properties.value("connected"), "0");
}

TEST_F(VpnControllerTest, PublishingStartsOnceTheAnalyticsServiceIsThere)
{
    // The locator is emptied before the first controller() call and gets only the preferences
    // back, so the controller starts without analytics.
    app::ServiceLocator::instance().reset();
    app::ServiceLocator::instance().registerSingleton<app::PreferencesStore>(preferences);
    controller().setTunneled(false);
    controller().setTunneled(false);
    app::ServiceLocator::instance().registerSingleton<app::AnalyticsService>(analytics);
    // The value is false for the third time, yet it is published. The two earlier calls must
    // therefore not count as the first publication, or this one would be dropped as a repeat.
    controller().setTunneled(false);
    EXPECT_EQ(analytics->userProperties().value("tunneled"), "false");
}

// The first three fields are the inputs, the last three the expected answers. In the table
// isVerified needs a tunnel that is up and Verified, and isVerifying means up but not Verified,
// which includes Failed. Only isConnected depends on the failure action: an up tunnel still
// Pending counts as connected with disconnectOnFailure false, and as not connected with it true.
struct WordCase {
    bool disconnectOnFailure;
    bool tunneled;
    app::Verification connected;
    bool isConnected, isVerified, isVerifying;
};

class ConnectionWords : public VpnControllerTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(ConnectionWords, FollowTheProbeFailureAction)
{
    const WordCase &c = GetParam();
    controller().settings().setInternetTestValues({"https://probe.test/"}, true, c.disconnectOnFailure);
    // The tunnel comes first because setTunneled(false) puts the verification back to Pending; the
    // row's own value has to be set after that.
    controller().setTunneled(c.tunneled);
    controller().setConnected(c.connected);
    EXPECT_EQ(controller().isConnected(), c.isConnected);
    EXPECT_EQ(controller().isVerified(), c.isVerified);
    EXPECT_EQ(controller().isVerifying(), c.isVerifying);
}

INSTANTIATE_TEST_SUITE_P(Vpn, ConnectionWords,
                         ::testing::Values(WordCase{false, true, app::Verification::Pending, true, false, true},
                                           WordCase{false, true, app::Verification::Failed, true, false, true},
                                           WordCase{false, true, app::Verification::Verified, true, true, false},
                                           WordCase{false, false, app::Verification::Pending, false, false, false},
                                           WordCase{true, true, app::Verification::Pending, false, false, true},
                                           WordCase{true, true, app::Verification::Failed, false, false, true},
                                           WordCase{true, true, app::Verification::Verified, true, true, false},
                                           WordCase{true, false, app::Verification::Pending, false, false, false}),
    testsupport::namedBy([](const WordCase &c) {
        // The three inputs together differ in each row, which keeps the test names unique as
        // GoogleTest requires.
        return std::string(c.disconnectOnFailure ? "disconnect_on_failure" : "stay_on_failure")
               + (c.tunneled ? " tunneled" : " not_tunneled") + " connected " + std::to_string(int(c.connected));
    }));

// --- Tunnel properties ---

TEST_F(VpnControllerTest, TwoLoadsWhileOneRunsShareIt)
{
    // Held requests stay unanswered until releaseNext, which lets the test look at the load while
    // it is half done.
    channel->hold("tunnel_property");
    bool firstDone = false, secondDone = false;
    // Controller and flag are passed as parameters because the coroutine frame keeps those, while
    // captures would live in the lambda object.
    auto load = [](VpnController &vpn, bool &done) -> QCoro::Task<> {
        co_await vpn.loadTunnelProperties();
        done = true;
    };
    // A QCoro task starts running when it is called, so the second load begins while the first is
    // suspended on its held request.
    auto first = load(controller(), firstDone);
    auto second = load(controller(), secondDone);
    settle();
    EXPECT_EQ(channel->count("tunnel_property"), 1) << "one load at a time";

    ASSERT_TRUE(channel->releaseNext("tunnel_property", ChannelReply::success(QString("7"))));
    // The second property is requested only after the first was answered. Waiting for it to be
    // held proves the load has moved on, and firstDone must still be false because one answer is
    // missing.
    ASSERT_TRUE(test::spinUntil([&] { return channel->heldCount("tunnel_property") == 1; }));
    EXPECT_FALSE(firstDone);
    ASSERT_TRUE(channel->releaseNext("tunnel_property", ChannelReply::success(QString("signature"))));
    ASSERT_TRUE(test::spinUntil([&] { return firstDone && secondDone; }));

    EXPECT_EQ(controller().securityVersion(), "7");
    EXPECT_EQ(controller().tunnelSign(), "signature");
    test::runTask(controller().loadTunnelProperties());
    EXPECT_EQ(channel->count("tunnel_property"), 2) << "both known: nothing more is asked";
}

TEST_F(VpnControllerTest, ANullPropertyKeepsTheOldValueAndOnlyTheMissingOneIsAskedAgain)
{
    // Only the security version gets a value; the other key gets a successful reply that holds
    // null.
    channel->answer("tunnel_property", [](const QVariantMap &args) {
        return args.value("key") == QString(VpnController::kSecurityVersionKey) ? ChannelReply::success(QString("3"))
                                                                                 : ChannelReply::success();
    });
    test::runTask(controller().loadTunnelProperties());
    EXPECT_EQ(controller().securityVersion(), "3");
    EXPECT_TRUE(controller().tunnelSign().isEmpty());

    test::runTask(controller().loadTunnelProperties());
    // Two requests from the first load plus one from the second make 3. The last key shows that
    // the known version was not asked for again.
    EXPECT_EQ(channel->count("tunnel_property"), 3);
    EXPECT_EQ(channel->lastArguments("tunnel_property").value("key"), QString(VpnController::kTunnelSignKey));
}

// A silent host: each caller is released after its own 5 s; the load is not cancelled, so a caller that
// comes later joins it instead of starting another.
TEST_F(VpnControllerTest, SilentHostReleasesEachCallerAfterFiveSeconds)
{
    channel->staySilent("tunnel_property");
    channel->staySilent("get_tunnel_version");
    std::optional<qint64> propertiesAfter, versionAfter;
    // Two levels are needed: the outer one is empty until the task has finished, the inner one is
    // empty when the task finished with null.
    std::optional<std::optional<QString>> version;
    QElapsedTimer clock;
    clock.start();
    auto waitProperties = [](VpnController &vpn, std::optional<qint64> &after, QElapsedTimer &t) -> QCoro::Task<> {
        co_await vpn.loadTunnelProperties();
        after = t.elapsed();
    };
    auto waitVersion = [](VpnController &vpn, std::optional<std::optional<QString>> &out, std::optional<qint64> &after,
                          QElapsedTimer &t) -> QCoro::Task<> {
        out = co_await vpn.fetchTunnelVersion();
        after = t.elapsed();
    };
    // Both waits run at the same time on one clock, so together they take about five seconds and
    // not ten.
    auto properties = waitProperties(controller(), propertiesAfter, clock);
    auto versionTask = waitVersion(controller(), version, versionAfter, clock);
    ASSERT_TRUE(test::spinUntil([&] { return propertiesAfter && versionAfter; }, 15s));
    // The lower bound leaves 500 ms for timer inaccuracy, and the upper one leaves room for a slow
    // machine.
    EXPECT_GE(*propertiesAfter, 4500);
    EXPECT_GE(*versionAfter, 4500);
    EXPECT_LT(*propertiesAfter, 12000);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(*version, std::nullopt);

    // This caller also gets no answer and is released by its own time limit; a count of 1 shows it
    // sent no request.
    test::runTask(controller().loadTunnelProperties(), 15s);
    EXPECT_EQ(channel->count("tunnel_property"), 1) << "the first load is still under way";
}

// --- Construction: preferences and the stored address cache ---

TEST_F(VpnControllerTest, RoutingPreferencesAreReadOnce)
{
    setPreference("globalMode", false);
    setPreference("dnsMode", "plain");
    setPreference("proxyPreferred", true);
    EXPECT_FALSE(controller().globalMode());
    EXPECT_FALSE(controller().isGlobalMode());
    EXPECT_EQ(controller().chosenSplitFilter(), "domain_included");
    EXPECT_EQ(controller().dnsMode(), "plain");
    EXPECT_TRUE(controller().proxyPreferred());
    EXPECT_EQ(controller().tlsMode(), "31");

    // These contradict the values already read, so a getter that went back to the store would
    // change its answer.
    setPreference("globalMode", true);
    setPreference("dnsMode", "other");
    EXPECT_FALSE(controller().globalMode()) << "read once; later changes come through the writers";
    EXPECT_EQ(controller().dnsMode(), "plain");
}

TEST_F(VpnControllerTest, RoutingDefaultsWithoutStoredValues)
{
    // A text stored where a flag is expected leaves globalModePref empty and globalMode at its
    // default of true. The two getters together tell a default from a stored true.
    setPreference("globalMode", "not a flag");
    EXPECT_TRUE(controller().globalMode()) << "a value of another kind counts as none";
    EXPECT_EQ(controller().globalModePref(), std::nullopt);
    EXPECT_EQ(controller().chosenSplitFilter(), "");
    EXPECT_EQ(controller().dnsMode(), "hide");
    EXPECT_FALSE(controller().proxyPreferred());
    EXPECT_EQ(controller().lastErrorCode(), std::nullopt);
    EXPECT_EQ(controller().accessCode(), std::nullopt);
    EXPECT_FALSE(controller().tunneled());
    EXPECT_EQ(controller().connected(), app::Verification::Pending);
    EXPECT_EQ(controller().probesRunning(), 0);
}

TEST_F(VpnControllerTest, TheStoredAddressCacheIsRestored)
{
    // One entry is enough to fill both the cache and the last address, provider and keyword. The
    // times are stored as milliseconds since the epoch and come back as date-times.
    setPreference("ip_meta_cache",
                  R"({"203.0.113.7": {"country": "de", "country_at": 1700000000000, "isp": "Acme Net",
                      "isp_keyword": "acme", "isp_at": 1700000001000}})");
    const auto &cache = controller().ipMetaCache();
    ASSERT_TRUE(cache.contains("203.0.113.7"));
    const QVariantMap entry = cache.value("203.0.113.7");
    EXPECT_EQ(entry.value("country"), "de");
    EXPECT_EQ(entry.value("country_at").toDateTime(), QDateTime::fromMSecsSinceEpoch(1700000000000));
    EXPECT_EQ(entry.value("isp_at").toDateTime(), QDateTime::fromMSecsSinceEpoch(1700000001000));
    EXPECT_EQ(controller().lastIp(), "203.0.113.7");
    EXPECT_EQ(controller().lastIsp(), "Acme Net");
    EXPECT_EQ(controller().lastIspKeyword(), "acme");
    // Restoring an entry also sets both skip flags; in the corrupt case below, where nothing is
    // restored, the provider flag stays false.
    EXPECT_TRUE(controller().skipIspCacheOnce());
    EXPECT_TRUE(controller().skipCountryCacheOnce());
}

TEST_F(VpnControllerTest, ACorruptAddressCacheIsIgnored)
{
    // Unparsable JSON has to leave an empty cache and must not stop the controller from being
    // built.
    setPreference("ip_meta_cache", "{not json");
    EXPECT_TRUE(controller().ipMetaCache().isEmpty());
    EXPECT_TRUE(controller().lastIp().isEmpty());
    EXPECT_FALSE(controller().skipIspCacheOnce());
}

// --- Packet-tunnel presence ---

TEST(PacketTunnelPresence, TheExtensionEntryOneLevelAboveTheExecutablesFolderOfAnyKind)
{
    QTemporaryDir bundle;
    ASSERT_TRUE(QDir(bundle.path()).mkpath("Contents/MacOS"));
    // The trailing slash is deliberate: the last check passes the same folder without it, and both
    // forms must lead to the same place.
    const QString executableFolder = bundle.filePath("Contents/MacOS") + "/";
    EXPECT_FALSE(VpnController::packetTunnelPresentBeside(executableFolder));

    // The stand-in extension's descriptor is a file; the host takes it as the extension, and so does the app.
    QFile file(bundle.filePath("Contents/PlugIns/PacketTunnel.appex"));
    // QFile::open does not create missing folders, so the parent has to exist first.
    ASSERT_TRUE(QDir(bundle.path()).mkpath("Contents/PlugIns"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(VpnController::packetTunnelPresentBeside(executableFolder));
    // The back-end choice looks at the same folder and has to agree with the controller's own
    // answer.
    EXPECT_EQ(channels::tunnelBackendBeside(executableFolder), channels::TunnelBackend::PacketTunnel);

    // The file has to go first, because a folder cannot be created under a name that is already
    // taken.
    ASSERT_TRUE(file.remove());
    ASSERT_TRUE(QDir(bundle.path()).mkpath("Contents/PlugIns/PacketTunnel.appex"));
    EXPECT_TRUE(VpnController::packetTunnelPresentBeside(executableFolder));
    EXPECT_TRUE(VpnController::packetTunnelPresentBeside(bundle.filePath("Contents/MacOS")));
}

}  // namespace
