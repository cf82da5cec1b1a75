// The VPN channel in helper mode, against the fake helper on its socket: each method's answer and what
// reaches the helper, the time-outs, late replies racing them, failed messages and a failed installation.
#include "plugin_fixture.h"

using namespace mirrow;
using namespace mirrow::test;
using namespace std::chrono_literals;

namespace {

class HelperMode : public VpnPluginFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first: makePlugin uses the loaded core, and the helper should
        // already be listening.
        VpnPluginFixture::SetUp();
        makePlugin(Backend::Helper);
    }
};

struct AnswerCase {
    const char *name;
    const char *method;
    QVariantMap arguments;
    QString answer;
    // The helper method this call ends with and its arguments after the core's path; none: nothing sent.
    QString helperMethod;
    // Compared without the path of the core library, which lastHelperCall removes when it comes
    // first.
    QJsonArray helperArguments;
};

class HelperAnswers : public HelperMode, public ::testing::WithParamInterface<AnswerCase> {};

// Checks the answer to the app first, then the traffic to the helper. For a call that sends
// nothing, the helper must have received no method at all, not even those that make it ready.
TEST_P(HelperAnswers, AnswersAndSendsWhatTheContractSays)
{
    const AnswerCase &c = GetParam();
    EXPECT_EQ(answerOf(c.method, c.arguments), c.answer);
    // A message to the helper could still be under way when the answer arrives, so the check that
    // nothing was sent needs this pause.
    settle();
    if (c.helperMethod.isEmpty()) {
        EXPECT_TRUE(helperMethods().isEmpty()) << helperMethods().join(",").toStdString();
        return;
    }
    ASSERT_TRUE(helperMethods().contains(c.helperMethod)) << helperMethods().join(",").toStdString();
    // Calls that make the helper ready may come first, so only the last one has to be the command.
    EXPECT_EQ(helperMethods().last(), c.helperMethod) << "the command goes after the helper is ready";
    EXPECT_EQ(lastHelperCall(c.helperMethod), c.helperArguments);
}

// For useProxy any text but the empty one counts as true, even "0". A number there makes the whole
// map unreadable, so tlsMode "7" is lost and "31" is sent. Left-out init texts go out as empty
// ones, and set_hive fills in "tls", "6400", "0" and "off".
INSTANTIATE_TEST_SUITE_P(
    Methods, HelperAnswers,
    ::testing::Values(
        AnswerCase{"Access", "access", {}, "0", "access", {}},
        AnswerCase{"Init",
                   "init",
                   {{"app", "vesk"}, {"device_name", "desk"}, {"device_os_version", "12"}},
                   "null",
                   "tunnelInit",
                   {"vesk", "desk", "", "", "12"}},
        AnswerCase{"GetStatus", "get_status", {}, "false", "getStatusWithCompletion", {}},
        AnswerCase{"OnWithDefaults", "on", {}, "0", "iosOn", {"31", "", false}},
        AnswerCase{"OnWithProxyZeroCountsAsTrue",
                   "on",
                   {{"tlsMode", "7"}, {"dnsMode", "doh"}, {"useProxy", "0"}},
                   "0",
                   "iosOn",
                   {"7", "doh", true}},
        AnswerCase{"OnWithEmptyProxyIsFalse", "on", {{"useProxy", ""}}, "0", "iosOn", {"31", "", false}},
        AnswerCase{"OnWithUnreadableArgumentsUsesDefaults",
                   "on",
                   {{"tlsMode", "7"}, {"useProxy", 1}},
                   "0",
                   "iosOn",
                   {"31", "", false}},
        AnswerCase{"Off", "off", {}, "null", "iosOff", {}},
        AnswerCase{"SetHiveFillsDefaults",
                   "set_hive",
                   {{"ip", "203.0.113.9"}, {"port", "443"}, {"hive", "h7"}},
                   "null",
                   "setHive",
                   {"203.0.113.9", "443", "h7", "tls", "6400", "0", "off"}},
        AnswerCase{"SetHiveWithoutHiveSendsNothing",
                   "set_hive",
                   {{"ip", "203.0.113.9"}, {"port", "443"}},
                   "null",
                   {},
                   {}},
        AnswerCase{"SetToken",
                   "set_token",
                   {{"app", "vesk"}, {"uid", "1001"}, {"token", "t"}, {"device", "d"}, {"version", "3.2"}},
                   "null",
                   "setToken",
                   {"vesk", "1001", "t", "d", "3.2"}},
        AnswerCase{"SetTokenMissingOneSendsNothing",
                   "set_token",
                   {{"app", "vesk"}, {"uid", "1001"}, {"token", "t"}, {"device", "d"}},
                   "null",
                   {},
                   {}},
        AnswerCase{"SetForceRouting", "set_force_routing", {{"state", "global"}}, "null", "setForce", {"global"}},
        AnswerCase{"SetForceRoutingWithoutState", "set_force_routing", {}, "null", {}, {}},
        AnswerCase{"SetRules", "set_rules", {{"rules", "a.com"}}, "null", "setRule", {"a.com"}},
        AnswerCase{"SetCidrRules", "set_cidr_rules", {{"cidrRules", "10.0.0.0/8"}}, "null", "setCidrRule",
                   {"10.0.0.0/8"}},
        AnswerCase{"StunIsNotAskedOfTheHelper", "get_stun_ip", {{"server", "s"}, {"port", "3478"}}, "null", {}, {}},
        AnswerCase{"RepairNetwork", "repair_network", {}, "0", "resetDNSWithCompletion", {}},
        AnswerCase{"TunnelVersionComesFromThisProcess", "get_tunnel_version", {}, "1.0.0-fake", {}, {}},
        AnswerCase{"TunnelPropertyComesFromThisProcess", "tunnel_property", {{"key", "abc"}}, "prop-abc", {}, {}},
        AnswerCase{"Print", "print", {{"message", "host log line"}}, "null", {}, {}},
        AnswerCase{"UnknownMethod", "get_everything", {}, "notImplemented", {}, {}}),
    [](const auto &test) { return std::string(test.param.name); });

// These codes tell a helper that answered with a refusal from one that did not answer: refused
// access is "2000", while an unreachable helper gives "1000" and a silent one "3000".
TEST_F(HelperMode, RefusedAccessAnswers2000AndAFailedRepairAnswersItsFailureCode)
{
    helper.server().editScript([](auto &s) {
        s.grantAccess = false;
        s.resetDnsSucceeds = false;
    });
    EXPECT_EQ(answerOf("access"), "2000");
    EXPECT_EQ(answerOf("repair_network"), "2012") << "a reset the helper reports as failed is no success";
}

TEST_F(HelperMode, OnSetsTheTunnelOnAndOffForgetsItAtOnce)
{
    EXPECT_EQ(answerOf("on"), "0");
    EXPECT_TRUE(plugin->helper().vpnOn());
    EXPECT_EQ(answerOf("get_status"), "true");
    // With iosOff unanswered, the state checked below can have been cleared only by the call
    // itself.
    helper.server().editScript([](auto &s) { s.silent = {"iosOff"}; });
    auto off = call("off");
    EXPECT_FALSE(plugin->helper().vpnOn()) << "forgotten when the call arrives, before any answer";
    EXPECT_FALSE(off->answered());
    // The limit counts from the call, so the clock may move without waiting for the request to
    // arrive. The answer is "null", the same as when the helper confirms.
    clock->advance(5s);
    EXPECT_EQ(off->answers(), QStringList{"null"});
}

// A case names the helper methods that stay unanswered, and the limit is the whole time from the
// channel call to its answer.
struct TimeoutCase {
    const char *name;
    const char *method;
    QVariantMap arguments;
    QSet<QString> silent;
    bool readyFirst;
    // Helper methods that must have arrived before the clock moves (the call is then waiting on silence).
    QStringList sentFirst;
    std::chrono::milliseconds limit;
    QString answer;
};

class HelperTimeouts : public HelperMode, public ::testing::WithParamInterface<TimeoutCase> {};

// Stops one millisecond short of the limit, then steps onto it. For a ready "on" there is no
// answer at 7.999 s and "3000" at 8 s.
TEST_P(HelperTimeouts, AnswerOnTheirOwnWhenTheLimitPasses)
{
    const TimeoutCase &c = GetParam();
    // This must come before the silence is scripted, because it needs the helper's answers. It
    // also clears the recorded calls, so the waits below cannot be met by old ones.
    if (c.readyFirst)
        makeHelperReady();
    helper.server().editScript([&](auto &s) { s.silent = c.silent; });
    auto log = call(c.method, c.arguments);
    // The clock stands still until the silent method has been reached, so the steps before it take
    // no time from the limit.
    for (const QString &method : c.sentFirst)
        ASSERT_TRUE(spinUntil([&] { return helperMethods().contains(method); })) << method.toStdString();
    settle();
    clock->advance(c.limit - 1ms);
    settle();
    EXPECT_FALSE(log->answered()) << "answered before its limit: " << log->first().toStdString();
    clock->advance(1ms);
    EXPECT_EQ(log->answers(), QStringList{c.answer});
    // Another 30 s is more than the longest limit in the table, 15 s, so a second timer for the
    // same call would show up here.
    clock->advance(30s);
    settle();
    EXPECT_EQ(log->answers().size(), 1) << "answered once";
}

// A helper that is not ready raises the limit of "on" from 8 s to 15 s and that of a setter from 5
// s to 15 s, which leaves time for the readiness run. Setters and "off" answer "null" on a
// time-out, just as on success, while get_status answers "null" where "false" would claim the
// tunnel is off.
INSTANTIATE_TEST_SUITE_P(
    Methods, HelperTimeouts,
    ::testing::Values(
        TimeoutCase{"Access", "access", {}, {"access"}, false, {"access"}, 5s, "3000"},
        TimeoutCase{"Init", "init", {}, {"tunnelInit"}, false, {"tunnelInit"}, 5s,
                    "error:timeout:Helper did not respond in time"},
        TimeoutCase{"GetStatusIsNullNotFalse", "get_status", {}, {"getStatusWithCompletion"}, false,
                    {"getStatusWithCompletion"}, 1s, "null"},
        TimeoutCase{"OnWhenReady", "on", {}, {"iosOn"}, true, {"iosOn"}, 8s, "3000"},
        TimeoutCase{"OnWhenNotReadyWaitsLonger", "on", {}, {"iosOn"}, false, {"iosOn"}, 15s, "3000"},
        TimeoutCase{"Off", "off", {}, {"iosOff"}, false, {"iosOff"}, 5s, "null"},
        TimeoutCase{"SetterWhenReady", "set_force_routing", {{"state", "x"}}, {"setForce"}, true, {"setForce"}, 5s,
                    "null"},
        TimeoutCase{"SetterWhenNotReady", "set_rules", {{"rules", "r"}}, {"setRule"}, false, {"setRule"}, 15s, "null"},
        TimeoutCase{"RepairNetwork", "repair_network", {}, {"resetDNSWithCompletion"}, false,
                    {"resetDNSWithCompletion"}, 10s, "3000"}),
    [](const auto &test) { return std::string(test.param.name); });

// The readiness run has a limit of its own, 12 s, which ends before the 15 s of "on". The answer
// is therefore "1000" for an unreachable helper and not the time-out's "3000".
TEST_F(HelperMode, OnGivesUpWithTheReadinessRunBeforeItsOwnLimit)
{
    helper.server().editScript([](auto &s) { s.silent = {"access"}; });
    auto on = call("on");
    ASSERT_TRUE(spinUntil([&] { return helperMethods().contains("access"); }));
    clock->advance(12s - 1ms);
    EXPECT_FALSE(on->answered());
    clock->advance(1ms);
    EXPECT_EQ(on->answers(), QStringList{"1000"});
    // This brings the total to 22 s, past the 15 s limit, and the first answer must remain the
    // only one.
    clock->advance(10s);
    EXPECT_EQ(on->answers(), QStringList{"1000"});
    EXPECT_FALSE(helperMethods().contains("iosOn"));
}

TEST_F(HelperMode, ASwitchOnThatAnswersAfterTheLimitChangesNothing)
{
    makeHelperReady();
    // A held reply, unlike a silent one, can still be released, which lets it lose the race
    // against the limit.
    helper.server().editScript([](auto &s) { s.held = {"iosOn"}; });
    auto on = call("on");
    ASSERT_TRUE(spinUntil([&] { return helperMethods().contains("iosOn"); }));
    clock->advance(8s);
    EXPECT_EQ(on->answers(), QStringList{"3000"});
    // The confirmation arrives after the app was told "3000". Accepting it would make the
    // plug-in's state contradict that answer.
    helper.releaseHeld("iosOn");
    settle();
    settle();
    EXPECT_EQ(on->answers(), QStringList{"3000"});
    EXPECT_FALSE(plugin->helper().vpnOn()) << "a late confirmation must not mark the tunnel on";
}

// The time-out ends only the app's wait, not the work behind it. The late reply still makes the
// helper ready but adds no second answer, so the app sees an error although later commands can go
// through.
TEST_F(HelperMode, ALateInitStillMakesTheHelperReady)
{
    helper.server().editScript([](auto &s) { s.held = {"tunnelInit"}; });
    auto init = call("init", QVariantMap{{"app", "vesk"}});
    ASSERT_TRUE(spinUntil([&] { return helperMethods().contains("tunnelInit"); }));
    clock->advance(5s);
    EXPECT_EQ(init->answers(), QStringList{"error:timeout:Helper did not respond in time"});
    helper.releaseHeld("tunnelInit");
    EXPECT_TRUE(spinUntil([&] { return plugin->helper().helperReady(); }));
    EXPECT_EQ(init->answers().size(), 1);
}

// The connection is dropped at the named helper method. Only the start of the answer is compared,
// because the text after an error code may differ.
struct MessageFailureCase {
    const char *name;
    const char *method;
    QVariantMap arguments;
    const char *droppedOn;
    bool readyFirst;
    QString answerPrefix;
};

class HelperMessageFailures : public HelperMode, public ::testing::WithParamInterface<MessageFailureCase> {};

TEST_P(HelperMessageFailures, AnswerTheWayEachMethodReportsALostHelper)
{
    const MessageFailureCase &c = GetParam();
    // With the helper already ready, the drop hits the command itself. Otherwise it may hit a step
    // of the readiness run.
    if (c.readyFirst)
        makeHelperReady();
    helper.server().editScript([&](auto &s) { s.dropOn = {c.droppedOn}; });
    // The clock has not moved since the call, so the answer must come from the lost connection and
    // not from a time-out.
    const QString answer = answerOf(c.method, c.arguments);
    EXPECT_TRUE(answer.startsWith(c.answerPrefix)) << answer.toStdString();
    // Lets timers still pending run out before the tear-down; 20 s is beyond the longest limit of
    // 15 s.
    clock->advance(20s);
    settle();
}

// Each method reports the same loss in its own form: "1000" for access and "on", "null" for
// get_status, an error for the rest. The set_token row loses the connection during "access", so
// its own command has not been sent yet.
INSTANTIATE_TEST_SUITE_P(
    Methods, HelperMessageFailures,
    ::testing::Values(
        MessageFailureCase{"AccessIsUnreachable", "access", {}, "access", false, "1000"},
        MessageFailureCase{"GetStatusIsNullNotAnError", "get_status", {}, "getStatusWithCompletion", false, "null"},
        MessageFailureCase{"OnIsUnreachable", "on", {}, "iosOn", true, "1000"},
        MessageFailureCase{"OffIsAConnectionError", "off", {}, "iosOff", false, "error:xpc_connection_error:"},
        MessageFailureCase{"InitIsAConnectionError", "init", {}, "tunnelInit", false, "error:xpc_connection_error:"},
        MessageFailureCase{"RepairIsAConnectionError", "repair_network", {}, "resetDNSWithCompletion", false,
                           "error:xpc_connection_error:"},
        MessageFailureCase{"SetterWhoseReadinessFailsIsAConnectionError", "set_token",
                           QVariantMap{{"app", "a"}, {"uid", "u"}, {"token", "t"}, {"device", "d"}, {"version", "v"}},
                           "access", false, "error:xpc_connection_error:"}),
    [](const auto &test) { return std::string(test.param.name); });

// A refusal is an answer, so the setter ends with "null" instead of the connection error a drop at
// the same step gives.
TEST_F(HelperMode, ASetterWhoseReadinessIsRefusedAnswersNullAndSendsNothing)
{
    helper.server().editScript([](auto &s) { s.grantAccess = false; });
    // All five keys are present, so missing arguments cannot explain why nothing is sent.
    EXPECT_EQ(answerOf("set_token", QVariantMap{{"app", "a"}, {"uid", "u"}, {"token", "t"}, {"device", "d"},
                                               {"version", "v"}}),
              "null");
    settle();
    EXPECT_FALSE(helperMethods().contains("setToken"));
}

// The calls before the drop fill the plug-in's memory. Afterwards the app makes no further call,
// so whatever reaches the helper comes from that memory.
TEST_F(HelperMode, RememberedArgumentsAreReplayedToAReconnectedHelper)
{
    EXPECT_EQ(answerOf("init", QVariantMap{{"app", "vesk"}, {"device_name", "desk"}, {"device_brand", "acme"},
                                           {"device_model", "m1"}, {"device_os_version", "12"}}),
              "null");
    EXPECT_EQ(answerOf("set_token", QVariantMap{{"app", "vesk"}, {"uid", "1001"}, {"token", "t"}, {"device", "d"},
                                                {"version", "3.2"}}),
              "null");
    EXPECT_EQ(answerOf("set_hive", QVariantMap{{"ip", "203.0.113.9"}, {"port", "443"}, {"hive", "h7"},
                                               {"ipv6Enable", "on"}}),
              "null");
    EXPECT_EQ(answerOf("on", QVariantMap{{"tlsMode", "7"}, {"dnsMode", "doh"}, {"useProxy", "1"}}), "0");
    // Without this the checks below could be met by the original calls instead of the replayed
    // ones.
    helper.server().clearCalls();

    helper.dropConnections();
    // The other commands are checked without a further wait, so this counts on iosOn being the
    // last one replayed.
    ASSERT_TRUE(spinUntil([&] { return helperMethods().contains("iosOn"); }));
    EXPECT_EQ(lastHelperCall("tunnelInit"), (QJsonArray{"vesk", "desk", "acme", "m1", "12"}));
    EXPECT_EQ(lastHelperCall("setToken"), (QJsonArray{"vesk", "1001", "t", "d", "3.2"}));
    // The given "on" for ipv6Enable takes the place of the default "off", while the three values
    // the app left out are filled in again as in the first sending.
    EXPECT_EQ(lastHelperCall("setHive"), (QJsonArray{"203.0.113.9", "443", "h7", "tls", "6400", "0", "on"}));
    EXPECT_EQ(lastHelperCall("iosOn"), (QJsonArray{"7", "doh", true}));
    // A connection that comes back by itself is not reported to the user.
    EXPECT_TRUE(notifications.shown.isEmpty());
}

TEST_F(HelperMode, ALostHelperWhileOnTellsTheUserAndTheApp)
{
    EXPECT_EQ(answerOf("on"), "0");
    helper.stop();
    // The helper stays away this time, so reconnecting cannot succeed. The clock is not moved, so
    // the message to the app must come without any of its time-outs.
    ASSERT_TRUE(spinUntil([&] { return appCalls.contains("vpn_helper_unavailable"); }, 10s));
    ASSERT_EQ(notifications.shown.size(), 1);
    EXPECT_EQ(notifications.shown.first().identifier, "vpn_helper_unavailable");
}

class HelperNotInstalled : public HelperMode {
protected:
    void SetUp() override
    {
        // The base set-up marks the helper as installed, so the file can be removed only after it.
        // The plug-in exists by then, which means the tests rely on it looking for the helper when
        // a call comes.
        HelperMode::SetUp();
        QFile::remove(world.installedHelper());
        installer->failure = host::platform::HelperInstallFailure{host::platform::HelperInstallFailure::Stage::Consent, {}};
    }
};

TEST_F(HelperNotInstalled, OnlyAConnectOrARepairMayInstallEveryOtherCallAnswersUnreachable)
{
    // The two texts tell the paths apart: the first means that no installation was tried, the
    // second that one was tried and refused.
    const QString notInstalled = "error:xpc_connection_error:Helper connection error. Helper is not installed";
    const QString installError = "error:xpc_connection_error:Helper installation error. Unable to get a valid loading "
                                 "authorization reference to load Helper daemon";
    // What a start-up (and a resume) sends: none of it may ask the user for an administrator's consent.
    EXPECT_EQ(answerOf("access"), "1000");
    EXPECT_EQ(answerOf("get_status"), "null");
    EXPECT_EQ(answerOf("init"), notInstalled);
    EXPECT_EQ(answerOf("off"), notInstalled);
    EXPECT_EQ(answerOf("set_force_routing", QVariantMap{{"state", "global"}}), notInstalled);
    // Five different calls have been answered by now without one request to the installer.
    EXPECT_EQ(installer->calls, 0);

    // The user's own actions do install; this one is refused, and each reports it its own way.
    EXPECT_EQ(answerOf("on"), "1000");
    // The count rises by one with each action, so a refused consent is not asked for again within
    // the same call, and the next action may ask anew.
    EXPECT_EQ(installer->calls, 1);
    EXPECT_EQ(answerOf("repair_network"), installError);
    EXPECT_EQ(installer->calls, 2);
    clock->advance(20s);
    settle();
    // The fake helper is listening the whole time, so a connection tried without an installed
    // helper would be counted.
    EXPECT_EQ(helper.server().connectionsAccepted(), 0);
}

TEST_F(HelperNotInstalled, ALostConnectionIsNeverMendedByInstalling)
{
    // Called directly, because reconnecting is not a method of the channel. The attempt must also
    // end instead of staying in progress, which the last check looks at.
    plugin->helper().reconnectHelper();
    settle();
    EXPECT_EQ(installer->calls, 0) << "a reconnection (the resume after a lost helper) never asks for consent";
    EXPECT_FALSE(plugin->helper().reconnectInProgress());
}

TEST_F(HelperMode, ShutdownAsksTheHelperToExitAndSignalsOnce)
{
    EXPECT_EQ(answerOf("on"), "0");
    // The counter is atomic because the callback may run on another thread than the one that polls
    // it.
    std::atomic<int> exits{0};
    plugin->shutdownHelper([&] { ++exits; });
    EXPECT_FALSE(plugin->helper().vpnOn());
    ASSERT_TRUE(spinUntil([&] { return exits.load() > 0; }));
    // Leaves time for a second signal, which the exact count below would catch.
    settle();
    EXPECT_EQ(exits.load(), 1);
    EXPECT_EQ(helperMethods().last(), "exitHelperWithCompletion");
}

// Even 60 s on the clock bring no signal, so shutdownHelper has no limit of its own. A caller that
// waits for the callback needs its own time limit, or it could wait for ever.
TEST_F(HelperMode, ShutdownWithASilentHelperNeverSignalsSoTheCallerBoundsTheWait)
{
    helper.server().editScript([](auto &s) { s.silent = {"exitHelperWithCompletion"}; });
    std::atomic<int> exits{0};
    plugin->shutdownHelper([&] { ++exits; });
    ASSERT_TRUE(spinUntil([&] { return helperMethods().contains("exitHelperWithCompletion"); }));
    clock->advance(60s);
    settle();
    EXPECT_EQ(exits.load(), 0);
}

TEST_F(HelperNotInstalled, ShutdownNeverInstallsTheHelper)
{
    // A plain counter is enough here: the callback runs inside shutdownHelper, as the check
    // without a wait shows. With no helper installed there is nothing to ask to exit.
    int exits = 0;
    plugin->shutdownHelper([&] { ++exits; });
    EXPECT_EQ(exits, 1) << "signalled at once";
    EXPECT_EQ(installer->calls, 0);
}

}  // namespace
