// Bringing the helper to ready: one run per connection for any number of waiters, the replay of the
// remembered settings, refusal, the run's limits, and stale runs that must change nothing.
#include "client_fixture.h"

using namespace mirrow;
using namespace mirrow::host;
using namespace mirrow::test;
using namespace std::chrono_literals;

namespace {

using Readiness = HelperClientFixture;

// Three waiters join one run, so a single access call serves them all. The held setForce reply
// separates two moments that otherwise look like one: the client counts as ready while the replay
// is still unanswered, and the queued waiters are called only after the answer.
TEST_F(Readiness, WaitersShareOneRunAndLeaveInOrderOnceTheReplayIsAnswered)
{
    auto client = makeClient();
    client->remembered().deviceApp = "app";
    client->remembered().deviceName = "desk";
    client->remembered().deviceModel = "";
    helper.server().editScript([](auto &s) { s.held = {"setForce"}; });
    auto proxy = connect(*client);
    wait(*client, proxy, "1");
    wait(*client, proxy, "2");
    wait(*client, proxy, "3");
    EXPECT_TRUE(client->helperInitializing());

    // The third call is the setForce whose reply is held, so the run stands still between becoming
    // ready and releasing its waiters.
    ASSERT_TRUE(helper.waitForCalls(3));
    EXPECT_EQ(methods(), (QStringList{"access", "tunnelInit", "setForce"}));
    const auto calls = helper.server().calls();
    EXPECT_EQ(calls[0].args, QJsonArray{kDylib});
    // An empty remembered model and values never set look the same here: tunnelInit still carries
    // six arguments, with empty strings in the places that have no text.
    EXPECT_EQ(calls[1].args, (QJsonArray{kDylib, "app", "desk", "", "", ""}));
    ASSERT_TRUE(spinUntil([&] { return client->helperReady(); }));
    EXPECT_FALSE(client->helperInitializing());
    EXPECT_TRUE(events.isEmpty()) << "the waiters stay until the replay is answered";

    // Ready from here on: a newcomer is served at once, before the earlier waiters.
    wait(*client, proxy, "late");
    EXPECT_EQ(events, QStringList{"ready:late"});

    helper.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events, (QStringList{"ready:late", "ready:1", "ready:2", "ready:3"}));
    // The counts are taken after settling, so that a second run or a leftover waiter would have
    // time to show.
    settle();
    EXPECT_EQ(methods().count("access"), 1);
    EXPECT_EQ(client->pendingCompletionCount(), 0);
}

// One case of the replay: what the client remembers before it connects, and the calls that must
// then follow access and tunnelInit.
struct ReplayCase {
    const char *name;
    std::function<void(RememberedArguments &)> remember;
    QList<QJsonArray> expected;  // method short name first, then its arguments after the path
};

// The parameter comes in through WithParamInterface because the fixture already brings
// ::testing::Test; TestWithParam would add that base a second time.
class ReplayOfRememberedSettings : public HelperClientFixture, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(ReplayOfRememberedSettings, SendsWhatWasRememberedWithItsDefaults)
{
    auto client = makeClient();
    // The settings must be filled in before the run starts, since the replay is built from them.
    GetParam().remember(client->remembered());
    makeReady(*client);
    QList<QJsonArray> replay;
    // The first two calls are access and tunnelInit, which open the run; what remains is the
    // replay.
    for (const auto &call : helper.server().calls().mid(2)) {
        EXPECT_EQ(call.args.at(0).toString(), kDylib) << "the core's path goes first";
        // The path was checked above and is left out of the comparison, so a setForce with the
        // arguments path and "on" becomes {"setForce", "on"}.
        QJsonArray entry{call.method};
        for (qsizetype i = 1; i < call.args.size(); ++i)
            entry.append(call.args.at(i));
        replay.append(entry);
    }
    EXPECT_EQ(replay, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayOfRememberedSettings,
    ::testing::Values(
        ReplayCase{"NothingRemembered", [](RememberedArguments &) {}, {{"setForce", "on"}}},
        ReplayCase{"OnlyTheRoutingState", [](RememberedArguments &r) { r.state = "off"; }, {{"setForce", "off"}}},
        ReplayCase{"NodeWithoutHive",
                   [](RememberedArguments &r) {
                       // An address and port without a hive are not enough for setHive; the
                       // routing state still goes out, with its default "on".
                       r.ip = "10.0.0.1";
                       r.port = "443";
                   },
                   {{"setForce", "on"}}},
        ReplayCase{"NodeWithItsDefaults",
                   [](RememberedArguments &r) {
                       r.ip = "10.0.0.1";
                       r.port = "443";
                       // The hive completes the node, so setHive is sent. The four values not
                       // remembered are filled in as "tls", "6400", "0" and "off", which makes
                       // seven values after the path.
                       r.hive = "h1";
                   },
                   {{"setHive", "10.0.0.1", "443", "h1", "tls", "6400", "0", "off"}, {"setForce", "on"}}},
        ReplayCase{"TokenMissingOneValue",
                   [](RememberedArguments &r) {
                       // The version was never set, so the whole setToken call is left out rather
                       // than sent with a gap.
                       r.app = "a";
                       r.uid = "u";
                       r.token = "t";
                       r.device = "d";
                   },
                   {{"setForce", "on"}}},
        ReplayCase{"EverythingInOrder",
                   [](RememberedArguments &r) {
                       // The replay has a fixed order: token, node, routing state, rules, then
                       // CIDR rules. The helper receives them in that order whichever settings are
                       // present.
                       r.app = "a";
                       r.uid = "u";
                       r.token = "t";
                       r.device = "d";
                       // Empty is not the same as missing: with an empty version setToken is sent
                       // and ends in "", while the case above, with no version at all, sends
                       // nothing.
                       r.version = "";
                       r.ip = "1.2.3.4";
                       r.port = "8443";
                       r.hive = "h";
                       r.dnsProtocol = "udp";
                       r.uploadSpeedLimit = "1";
                       r.downloadSpeedLimit = "2";
                       r.ipv6Enable = "on";
                       r.state = "split";
                       // Empty rules count as remembered too, so setRule goes out with an empty
                       // string.
                       r.rules = "";
                       r.cidrRules = "10.0.0.0/8";
                   },
                   {{"setToken", "a", "u", "t", "d", ""},
                    {"setHive", "1.2.3.4", "8443", "h", "udp", "1", "2", "on"},
                    {"setForce", "split"},
                    {"setRule", ""},
                    {"setCidrRule", "10.0.0.0/8"}}}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// A refusal is an answer, not a time-out, so it has its own code: 2000 here against 1000 when the
// helper says nothing. Both waiters get it, in the order they came.
TEST_F(Readiness, RefusedAccessFailsEveryWaiterWith2000)
{
    auto client = makeClient();
    helper.server().editScript([](auto &s) { s.grantAccess = false; });
    auto proxy = connect(*client);
    wait(*client, proxy, "1");
    wait(*client, proxy, "2");
    ASSERT_TRUE(spinUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QStringList{"fail:1:2000", "fail:2:2000"}));
    EXPECT_FALSE(client->helperReady());
    EXPECT_FALSE(client->helperInitializing());
    settle();
    // The run ends at the refusal; tunnelInit is never sent.
    EXPECT_EQ(methods(), QStringList{"access"});
}

TEST_F(Readiness, ASilentHelperFailsTheRunWith1000AtItsLimitAndTheNextCallerStartsAgain)
{
    auto client = makeClient();
    helper.server().editScript([](auto &s) { s.silent = {"access"}; });
    auto proxy = connect(*client);
    wait(*client, proxy, "1");
    wait(*client, proxy, "2");
    ASSERT_TRUE(helper.waitForCalls(1));
    // One millisecond short of the limit nothing may happen. Together with the next step this pins
    // the limit exactly.
    clock->advance(client->timeouts().readiness - 1ms);
    settle();
    EXPECT_TRUE(events.isEmpty());
    clock->advance(1ms);
    // There is no spin before this check: the failures must have been delivered by the time
    // advance() returns.
    EXPECT_EQ(events, (QStringList{"fail:1:1000", "fail:2:1000"}));
    EXPECT_FALSE(client->helperReady());
    EXPECT_FALSE(client->helperInitializing());

    // The helper has to answer again before the third waiter arrives, or the new run would be
    // silent as well.
    helper.server().editScript([](auto &s) { s.silent = {}; });
    wait(*client, proxy, "3");
    ASSERT_TRUE(spinUntil([&] { return events.contains("ready:3"); }));
    // The second access shows that a failed run leaves nothing behind that would block or answer
    // the next caller.
    EXPECT_EQ(methods().count("access"), 2);
}

// A silent replay is not a failure: the core is already initialised, so the waiter is released
// with "ready" once the replay limit has passed.
TEST_F(Readiness, AnUnansweredReplayReleasesTheWaitersAfterItsLimit)
{
    auto client = makeClient();
    helper.server().editScript([](auto &s) { s.silent = {"setForce"}; });
    auto proxy = connect(*client);
    wait(*client, proxy, "1");
    // The clock may move only after this point, because the release limit belongs to the replay
    // and has to be running before time is advanced.
    ASSERT_TRUE(spinUntil([&] { return client->helperReady(); }));
    clock->advance(client->timeouts().replayRelease - 1ms);
    settle();
    EXPECT_TRUE(events.isEmpty());
    clock->advance(1ms);
    EXPECT_EQ(events, QStringList{"ready:1"});
    // The run's own limit comes later and finds the run over.
    clock->advance(client->timeouts().readiness);
    EXPECT_EQ(events, QStringList{"ready:1"});
}

// A null proxy gives the same code as a time-out, but straight away, and no run is started that a
// later caller could join.
TEST_F(Readiness, WithoutAProxyTheCallerFailsAtOnce)
{
    auto client = makeClient();
    wait(*client, nullptr, "1");
    EXPECT_EQ(events, QStringList{"fail:1:1000"});
    EXPECT_FALSE(client->helperInitializing());
}

TEST_F(Readiness, AReplyAfterTheTimeOutChangesNothing)
{
    auto client = makeClient();
    helper.server().editScript([](auto &s) { s.held = {"access"}; });
    auto proxy = connect(*client);
    wait(*client, proxy, "1");
    ASSERT_TRUE(helper.waitForCalls(1));
    clock->advance(client->timeouts().readiness);
    EXPECT_EQ(events, QStringList{"fail:1:1000"});
    // The reply to access arrives now, after its run has already failed. It must neither call the
    // waiter again nor send tunnelInit.
    helper.releaseHeld();
    settle();
    EXPECT_EQ(events, QStringList{"fail:1:1000"});
    EXPECT_FALSE(client->helperReady());
    EXPECT_EQ(methods(), QStringList{"access"}) << "the abandoned run goes no further";
}

TEST_F(Readiness, ATimeOutAfterTheReplyChangesNothing)
{
    auto client = makeClient();
    auto proxy = connect(*client);
    wait(*client, proxy, "1");
    ASSERT_TRUE(spinUntil([&] { return events.size() == 1; }));
    // The sum of both limits passes the end of either timer, whichever was started last, so a
    // timer left running would show up as an extra event.
    clock->advance(client->timeouts().readiness + client->timeouts().replayRelease);
    settle();
    EXPECT_EQ(events, QStringList{"ready:1"});
    EXPECT_TRUE(client->helperReady());
}

TEST_F(Readiness, RepliesRacingRealTimersAnswerEveryWaiterExactlyOnce)
{
    // Real timers of the same length as the helper's delay: either side may come first, never both.
    HelperSettings s = world.settings();
    s.timeouts.readiness = 25ms;
    s.timeouts.replayRelease = 25ms;
    helper.server().editScript([](auto &script) {
        // The first two delays add up, as tunnelInit follows the reply to access: 10 + 12 = 22 ms
        // against a readiness limit of 25 ms. The replay takes 20 ms against its own 25 ms. Small
        // scheduling delays decide which side wins.
        script.lateMs = {{"access", 10}, {"tunnelInit", 12}, {"setForce", 20}};
    });
    for (int round = 0; round < 12; ++round) {
        events.clear();
        auto client = makeClient(s);
        auto proxy = connect(*client);
        wait(*client, proxy, "a");
        wait(*client, proxy, "b");
        ASSERT_TRUE(spinUntil([&] { return events.size() >= 2; })) << round;
        // The condition is never true, so this simply runs the event loop for 60 ms. That is
        // longer than both 25 ms limits together, and a late timer or reply would appear as a
        // third event.
        spinUntil([] { return false; }, 60ms);
        ASSERT_EQ(events.size(), 2) << events.join(' ').toStdString();
        // Either outcome is accepted: "ready:a" ends with ":a", while a failure such as
        // "fail:a:1000" contains ":a:". What must hold is that a comes before b.
        EXPECT_TRUE(events[0].endsWith(":a") || events[0].contains(":a:"));
        EXPECT_TRUE(events[1].endsWith(":b") || events[1].contains(":b:"));
    }
}

TEST_F(Readiness, AResetDropsTheWaitersWithoutCallingThem)
{
    auto client = makeClient();
    helper.server().editScript([](auto &s) { s.held = {"access"}; });
    auto proxy = connect(*client);
    wait(*client, proxy, "1");
    ASSERT_TRUE(helper.waitForCalls(1));
    helper.stop();  // the next message finds no service: the connection is invalidated
    // The answer does not matter; the call is made so that the client notices the helper is gone.
    proxy->getStatusWithCompletion({});
    ASSERT_TRUE(spinUntil([&] { return client->xpcConnection() == nullptr; }));
    EXPECT_EQ(client->pendingCompletionCount(), 0);
    EXPECT_FALSE(client->helperInitializing());
    // The dropped run's limit passes here. If its timer still counted, the waiter would get
    // "fail:1:1000".
    clock->advance(client->timeouts().readiness);
    settle();
    EXPECT_TRUE(events.isEmpty()) << "dropped pairs are never called";
}

TEST_F(Readiness, AStaleRunsTimerDoesNotFailTheNextRun)
{
    auto client = makeClient();
    helper.server().editScript([](auto &s) { s.held = {"access"}; });
    auto proxy = connect(*client);
    wait(*client, proxy, "old");
    ASSERT_TRUE(helper.waitForCalls(1));

    // Half-way through, the helper drops the link: the client reconnects and starts a new run.
    clock->advance(client->timeouts().readiness / 2);
    helper.dropConnections();
    ASSERT_TRUE(helper.waitForCalls(2));
    ASSERT_TRUE(client->reconnectInProgress());
    // The old proxy belongs to the dropped link, so the new waiter needs one for the connection
    // made by the reconnection.
    auto fresh = client->helperProxy({});
    wait(*client, fresh, "new");

    // The first run's limit falls due while the second run waits for its access.
    clock->advance(client->timeouts().readiness / 2);
    // The first run has now used both halves of its limit, the second run just one. A time-out at
    // this point could come only from the first run's timer, and it would wrongly fail "new".
    settle();
    EXPECT_TRUE(events.isEmpty()) << events.join(' ').toStdString();
    EXPECT_TRUE(client->helperInitializing());
    EXPECT_TRUE(client->reconnectInProgress());

    // The hold is lifted before the release, so that the calls which follow access are answered as
    // well.
    helper.server().editScript([](auto &s) { s.held = {}; });
    helper.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return events.contains("ready:new"); }));
    ASSERT_TRUE(spinUntil([&] { return !client->reconnectInProgress(); }));
    EXPECT_TRUE(notifications.shown.isEmpty());
}

TEST_F(Readiness, ALateReplyOfAnAbandonedRunDoesNotMakeTheNextRunReady)
{
    auto client = makeClient();
    helper.server().editScript([](auto &s) { s.held = {"tunnelInit"}; });
    auto proxy = connect(*client);
    wait(*client, proxy, "old");
    ASSERT_TRUE(helper.waitForCalls(2));

    // A reconnection abandons the run on the same, still open, connection.
    helper.server().editScript([](auto &s) { s.held = {"tunnelInit", "access"}; });
    // The connection stays the same, so its serial cannot tell the old run from the new one;
    // replies have to be matched to the run that sent them.
    client->reconnectHelper();
    ASSERT_TRUE(helper.waitForCalls(3));
    EXPECT_EQ(methods(), (QStringList{"access", "tunnelInit", "access"}));

    // Releasing tunnelInit alone leaves the new run waiting for its access, so a change in
    // readiness here could come only from the old reply.
    helper.releaseHeld("tunnelInit");  // the abandoned run's reply
    settle();
    EXPECT_FALSE(client->helperReady());
    EXPECT_TRUE(client->reconnectInProgress());
    EXPECT_EQ(methods().count("setForce"), 0) << "no replay for a run that was abandoned";

    helper.server().editScript([](auto &s) { s.held = {}; });
    helper.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return !client->reconnectInProgress(); }));
    EXPECT_TRUE(client->helperReady());
    // The first two calls are the abandoned run's; the last three are the new run, complete from
    // access to replay.
    EXPECT_EQ(methods(), (QStringList{"access", "tunnelInit", "access", "tunnelInit", "setForce"}));
    EXPECT_TRUE(events.isEmpty()) << "the old waiter was dropped by the reset";
}

// Readiness can also be reported from outside a run, by connection serial. A serial that is no
// longer current must be ignored, or a new link would count as ready before its helper was
// initialised.
TEST_F(Readiness, TheChannelsOwnInitialisationMarksOnlyItsConnectionReady)
{
    auto client = makeClient();
    connect(*client);
    const quint64 first = client->xpcConnection()->serial();
    client->helperInitialized(first);
    ASSERT_TRUE(spinUntil([&] { return client->helperReady(); }));

    // The helper is lost and a new connection is made; the first connection's late reply counts for nothing.
    helper.stop();
    // The call makes the client find out that the helper has stopped; the connection must be gone
    // before the helper is started again.
    client->helperProxy({})->getStatusWithCompletion({});
    ASSERT_TRUE(spinUntil([&] { return client->xpcConnection() == nullptr; }));
    ASSERT_TRUE(helper.start());
    connect(*client);
    client->helperInitialized(first);
    settle();
    EXPECT_FALSE(client->helperReady());
    // The same call with the current serial does take effect, so the refusal above was due to the
    // serial alone.
    client->helperInitialized(client->xpcConnection()->serial());
    ASSERT_TRUE(spinUntil([&] { return client->helperReady(); }));
}

}  // namespace
