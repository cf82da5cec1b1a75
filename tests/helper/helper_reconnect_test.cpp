// Losing the helper: reconnection after an interruption, its limit, invalidation, and telling the user and
// the app when the helper stays gone while the tunnel is on.
#include "client_fixture.h"

using namespace mirrow;
using namespace mirrow::host;
using namespace mirrow::test;
using namespace std::chrono_literals;

namespace {

using Reconnect = HelperClientFixture;

struct ResumeCase {
    const char *name;
    std::function<void(RememberedArguments &)> remember;
    QJsonArray iosOn;
};

class ReconnectWithTheTunnelOn : public HelperClientFixture, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ReconnectWithTheTunnelOn, SwitchesTheTunnelOnAgainOnceTheHelperIsBack)
{
    auto client = makeClient();
    GetParam().remember(client->remembered());
    client->remembered().state = "global";
    makeReady(*client);
    client->setVpnOn(true);
    helper.server().clearCalls();

    helper.dropConnections();
    ASSERT_TRUE(helper.waitForCalls(4));
    EXPECT_EQ(methods(), (QStringList{"access", "tunnelInit", "setForce", "iosOn"}));
    EXPECT_EQ(helper.server().calls()[2].args, (QJsonArray{kDylib, "global"}));
    EXPECT_EQ(helper.server().calls()[3].args, GetParam().iosOn);
    ASSERT_TRUE(spinUntil([&] { return !client->reconnectInProgress(); }));
    EXPECT_EQ(helper.server().calls()[0].connection, 2) << "over a new link";
    EXPECT_TRUE(notifications.shown.isEmpty());
    EXPECT_TRUE(appCalls.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReconnectWithTheTunnelOn,
                         ::testing::Values(ResumeCase{"NoModesRemembered", [](RememberedArguments &) {},
                                                      QJsonArray{kDylib, "31", "", false}},
                                           ResumeCase{"RememberedModes",
                                                      [](RememberedArguments &r) {
                                                          r.tlsMode = "2";
                                                          r.dnsMode = "doh";
                                                          r.useProxy = true;
                                                      },
                                                      QJsonArray{kDylib, "2", "doh", true}}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(Reconnect, WithTheTunnelOnAndTheHelperGoneTheUserAndTheAppAreTold)
{
    auto client = makeClient();
    makeReady(*client);
    client->setVpnOn(true);
    helper.stop();
    ASSERT_TRUE(spinUntil([&] { return appCalls.size() == 1; }));
    EXPECT_EQ(appCalls, QStringList{"vpn_helper_unavailable"});
    ASSERT_EQ(notifications.shown.size(), 1);
    EXPECT_EQ(notifications.shown[0].identifier, "vpn_helper_unavailable");
    // This test links no app library, so no translation table is there: the keys themselves show.
    EXPECT_EQ(notifications.shown[0].title, "vpn_helper_unavailable_title");
    EXPECT_EQ(notifications.shown[0].body, "vpn_helper_unavailable_body");
    EXPECT_FALSE(client->reconnectInProgress());
    ASSERT_TRUE(spinUntil([&] { return client->xpcConnection() == nullptr; })) << "the connection is invalidated";
    EXPECT_FALSE(client->helperReady());
}

TEST_F(Reconnect, WithTheTunnelOffALostHelperShowsNothing)
{
    auto client = makeClient();
    makeReady(*client);
    helper.stop();
    ASSERT_TRUE(spinUntil([&] { return client->xpcConnection() == nullptr && !client->reconnectInProgress(); }));
    settle();
    EXPECT_TRUE(notifications.shown.isEmpty());
    EXPECT_TRUE(appCalls.isEmpty());

    // The next call starts from there and finds the helper once it is back.
    ASSERT_TRUE(helper.start());
    auto proxy = connect(*client);
    wait(*client, proxy, "again");
    ASSERT_TRUE(spinUntil([&] { return events.contains("ready:again"); }));
}

TEST_F(Reconnect, GivesUpAtItsLimitWhenTheHelperStaysSilent)
{
    HelperTimeouts timeouts;
    timeouts.readiness = 60s;  // longer than the reconnection's own limit, so that limit is what ends it
    auto client = makeClient(settings(timeouts));
    makeReady(*client);
    client->setVpnOn(true);
    helper.server().editScript([](auto &s) { s.silent = {"access"}; });
    helper.dropConnections();
    ASSERT_TRUE(spinUntil([&] { return methods().count("access") == 2; }));
    ASSERT_TRUE(client->reconnectInProgress());

    clock->advance(timeouts.reconnect - 1ms);
    settle();
    EXPECT_TRUE(appCalls.isEmpty());
    clock->advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return appCalls.size() == 1; }));
    EXPECT_EQ(notifications.shown.size(), 1);
    EXPECT_FALSE(client->reconnectInProgress());

    // The readiness run's own failure later finds the reconnection finished: nothing more is said.
    clock->advance(timeouts.readiness);
    settle();
    EXPECT_EQ(appCalls.size(), 1);
    EXPECT_EQ(notifications.shown.size(), 1);
}

TEST_F(Reconnect, AnOffArrivingWhileReconnectingStillTellsTheUserOnce)
{
    HelperTimeouts timeouts;
    timeouts.readiness = 60s;
    auto client = makeClient(settings(timeouts));
    makeReady(*client);
    client->setVpnOn(true);
    helper.server().editScript([](auto &s) { s.silent = {"access"}; });
    helper.dropConnections();
    ASSERT_TRUE(spinUntil([&] { return methods().count("access") == 2; }));
    ASSERT_TRUE(client->reconnectInProgress());

    // The app saw the helper gone and switched off on its own before the reconnection gave up.
    client->setVpnOn(false);
    clock->advance(timeouts.reconnect);
    ASSERT_TRUE(spinUntil([&] { return appCalls.size() == 1; }));
    EXPECT_EQ(notifications.shown.size(), 1);

    // The readiness run's own failure later says nothing more.
    ASSERT_TRUE(spinUntil([&] { return !client->reconnectInProgress(); }));
    clock->advance(timeouts.readiness);
    settle();
    EXPECT_EQ(appCalls.size(), 1);
    EXPECT_EQ(notifications.shown.size(), 1);
}

TEST_F(Reconnect, AFailedReadinessEndsTheReconnection)
{
    auto client = makeClient();
    makeReady(*client);
    client->setVpnOn(true);
    helper.server().editScript([](auto &s) { s.grantAccess = false; });
    helper.dropConnections();
    ASSERT_TRUE(spinUntil([&] { return appCalls.size() == 1; }));
    EXPECT_FALSE(client->reconnectInProgress());
    EXPECT_FALSE(client->helperReady());
    clock->advance(client->timeouts().reconnect);
    settle();
    EXPECT_EQ(appCalls.size(), 1);
}

TEST_F(Reconnect, ASecondInterruptionDuringAReconnectionIsIgnored)
{
    auto client = makeClient();
    makeReady(*client);
    helper.server().editScript([](auto &s) { s.held = {"access"}; });
    helper.dropConnections();
    ASSERT_TRUE(spinUntil([&] { return methods().count("access") == 2; }));
    ASSERT_TRUE(client->reconnectInProgress());
    EXPECT_EQ(client->pendingCompletionCount(), 1);

    client->connectionInterrupted(client->xpcConnection()->serial());
    client->reconnectHelper();
    settle();
    EXPECT_EQ(client->pendingCompletionCount(), 1) << "the running reconnection was not reset";
    EXPECT_EQ(methods().count("access"), 2);

    helper.server().editScript([](auto &s) { s.held = {}; });
    helper.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return !client->reconnectInProgress(); }));
    EXPECT_TRUE(client->helperReady());
}

// A helper that accepts every link and closes it at once looks like one that crash-loops under socket
// activation: the first loss is retried at once, each further one after a wait that doubles up to 30 s.
TEST_F(Reconnect, AHelperThatClosesEveryLinkIsRetriedAfterLongerAndLongerWaits)
{
    auto client = makeClient();
    makeReady(*client);
    helper.server().editScript([](auto &s) { s.closeOnAccept = true; });
    const auto accepted = [&] { return helper.server().connectionsAccepted(); };
    const int before = accepted();
    helper.dropConnections();

    // Retried at once without a wait, this is thousands of connections a second.
    spinUntil([] { return false; }, 1s);
    EXPECT_LE(accepted() - before, 2) << "connections while no time passed on the client's clock";
    ASSERT_TRUE(client->reconnectScheduled());

    for (const std::chrono::milliseconds wait : {500ms, 1000ms, 2000ms, 4000ms, 8000ms, 16000ms, 30000ms, 30000ms}) {
        const int earlier = accepted();
        clock->advance(wait - 1ms);
        settle();
        EXPECT_EQ(accepted(), earlier) << "before the " << wait.count() << " ms wait was over";
        clock->advance(1ms);
        EXPECT_TRUE(spinUntil([&] { return accepted() > earlier; })) << "after " << wait.count() << " ms";
        EXPECT_TRUE(spinUntil([&] { return client->reconnectScheduled(); })) << "after " << wait.count() << " ms";
        EXPECT_LE(accepted() - earlier, 2);
    }

    // Once the helper answers again, the next loss is retried at once.
    helper.server().editScript([](auto &s) { s.closeOnAccept = false; });
    clock->advance(30s);
    ASSERT_TRUE(spinUntil([&] { return client->helperReady() && !client->reconnectInProgress(); }));
    helper.server().clearCalls();
    helper.dropConnections();
    EXPECT_TRUE(spinUntil([&] { return methods().contains("access"); })) << "no wait after a good exchange";
}

TEST_F(Reconnect, AnInterruptionOfAReplacedConnectionIsIgnored)
{
    auto client = makeClient();
    makeReady(*client);
    client->connectionInterrupted(client->xpcConnection()->serial() + 1000);
    settle();
    EXPECT_FALSE(client->reconnectInProgress());
    EXPECT_TRUE(client->helperReady());
}

}  // namespace
