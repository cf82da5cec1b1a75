// The VPN channel in packet-tunnel mode, against the fake tunnel extension over its socket: the answers,
// the start error codes, STUN, and the time-outs of a silent extension.
#include "plugin_fixture.h"

using namespace mirrow;
using namespace mirrow::test;
using namespace std::chrono_literals;

namespace {

const QVariantMap kToken{{"app", "vesk"}, {"uid", "1001"}, {"token", "tok"}, {"device", "dev"}, {"version", "3.2"}};
// Test data for set_hive; SetHiveWithoutHive below sends a map that lacks the hive key and still
// expects "null".
const QVariantMap kHive{{"ip", "203.0.113.9"}, {"port", "443"}, {"hive", "h7"}};

class TunnelMode : public VpnPluginFixture {
protected:
    void SetUp() override
    {
        VpnPluginFixture::SetUp();
        makePlugin(Backend::PacketTunnel);
    }

    // The session and node the start needs, pushed through the channel.
    void pushSettings()
    {
        // An ASSERT_ macro returns only from the function it stands in, so a refused push marks
        // the test as failed but does not stop the test that called this helper.
        ASSERT_EQ(answerOf("set_token", kToken), "null");
        ASSERT_EQ(answerOf("set_hive", kHive), "null");
        ASSERT_EQ(answerOf("set_force_routing", QVariantMap{{"state", "global"}}), "null");
    }
    // Brings the tunnel up in the order the start needs: access, then session and node, then "on".
    // The test of "on" without the settings gets 2008 instead of "0".
    void connectTunnel()
    {
        ASSERT_EQ(answerOf("access"), "null");
        pushSettings();
        ASSERT_EQ(answerOf("on"), "0");
        // The "0" only answers the start request. The status may turn true later, so it is polled
        // rather than read once.
        ASSERT_TRUE(spinUntil([&] { return answerOf("get_status") == "true"; }));
    }
    // The tunnel's status as the host's side of the tunnel layer sees it.
    host::VpnStatus hostStatus()
    {
        // The callback shares ownership of this value because it can still fire after spinUntil
        // has given up and this function has returned. The -1 means that nothing has been answered
        // yet.
        auto status = std::make_shared<std::atomic<int>>(-1);
        tunnelSystem->loadAllFromPreferences([status](auto configurations, auto) {
            *status = configurations.isEmpty() ? 0 : int(configurations.first()->connection()->status());
        });
        spinUntil([&] { return status->load() >= 0; });
        // A lookup that never answers leaves -1, and max(0, -1) gives 0, the same value as an
        // empty list of configurations.
        return host::VpnStatus(std::max(0, status->load()));
    }
    // With no recorded start this gives an empty object, so a key looked up in it reads as an
    // empty string and the comparison fails cleanly instead of reading past the list.
    QJsonObject lastStartOptions()
    {
        const QJsonArray starts = tunnel.records("start");
        return starts.isEmpty() ? QJsonObject() : starts.last().toObject()["options"].toObject();
    }
};

struct AtOnceCase {
    // Becomes the suffix of the test's name, so it must be unique within its suite and hold only
    // letters, digits and underscores.
    const char *name;
    const char *method;
    QVariantMap arguments;
    QString answer;
};

class TunnelAnswersAtOnce : public TunnelMode, public ::testing::WithParamInterface<AtOnceCase> {};

TEST_P(TunnelAnswersAtOnce, BeforeTheCallReturns)
{
    // The answers are read with no settle() or spinUntil() in between, so a late answer fails.
    // Comparing with a list of one also catches a second answer to the same call.
    auto log = call(GetParam().method, GetParam().arguments);
    EXPECT_EQ(log->answers(), QStringList{GetParam().answer});
}

// The version and property answers equal the fake core's defaults: key "xyz" gives "prop-" plus
// its first eight characters, hence "prop-xyz". They hold only while the FAKE_CORE_ variables are
// unset.
INSTANTIATE_TEST_SUITE_P(Methods, TunnelAnswersAtOnce,
                         ::testing::Values(AtOnceCase{"Init", "init", {{"app", "vesk"}}, "null"},
                                           AtOnceCase{"StatusWhileDown", "get_status", {}, "false"},
                                           AtOnceCase{"RepairNetwork", "repair_network", {}, "0"},
                                           AtOnceCase{"TunnelVersion", "get_tunnel_version", {}, "1.0.0-fake"},
                                           AtOnceCase{"TunnelProperty", "tunnel_property", {{"key", "xyz"}}, "prop-xyz"},
                                           AtOnceCase{"SetHiveWithoutHive", "set_hive", {{"ip", "1"}, {"port", "2"}}, "null"},
                                           AtOnceCase{"UnknownMethod", "get_everything", {}, "notImplemented"}),
                         [](const auto &test) { return std::string(test.param.name); });

TEST_F(TunnelMode, AccessAnswersAConfigurationThatCannotBeLoadedAsAFailureNeverAsGranted)
{
    QFile damaged(QDir(tunnelData.path()).filePath("tunnel_configurations.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not the configurations");
    // Closing flushes the buffered text to disk; before that, a reader could find the file still
    // empty.
    damaged.close();
    EXPECT_EQ(answerOf("access"), "2011");

    ASSERT_TRUE(damaged.remove());
    EXPECT_EQ(answerOf("access"), "null") << "once the configuration loads (or is made), access is granted";
}

TEST_F(TunnelMode, OnWithoutTheSessionAndNodeReportsAnInvalidConfiguration)
{
    // Access is granted first, so the absent session and node are what is left to cause 2008. The
    // empty start record shows that the refusal came before the extension was asked.
    ASSERT_EQ(answerOf("access"), "null");
    EXPECT_EQ(answerOf("on"), "2008");
    EXPECT_TRUE(tunnel.records("start").isEmpty());
}

TEST_F(TunnelMode, SwitchesTheTunnelOnAndOff)
{
    connectTunnel();
    EXPECT_EQ(lastStartOptions()["tlsMode"].toString(), "31");
    EXPECT_EQ(answerOf("off"), "null");
    EXPECT_TRUE(spinUntil([&] { return answerOf("get_status") == "false"; }));
}

// The string "9" is taken and remembered, while the number 5 is not readable as a mode. The second
// start therefore carries "9" again, neither "5" nor the "31" of a fresh plugin.
TEST_F(TunnelMode, UnreadableArgumentsKeepTheManagersRememberedTlsMode)
{
    ASSERT_EQ(answerOf("access"), "null");
    pushSettings();
    ASSERT_EQ(answerOf("on", QVariantMap{{"tlsMode", "9"}}), "0");
    EXPECT_EQ(lastStartOptions()["tlsMode"].toString(), "9");
    ASSERT_EQ(answerOf("off"), "null");
    // Only a start from a fully stopped tunnel carries a TLS mode.
    ASSERT_TRUE(spinUntil([&] { return hostStatus() == host::VpnStatus::Disconnected; })) << "the tunnel never stopped";
    ASSERT_EQ(answerOf("on", QVariantMap{{"tlsMode", 5}}), "0");
    EXPECT_EQ(lastStartOptions()["tlsMode"].toString(), "9");
}

struct StartErrorCase {
    const char *name;
    const char *domain;
    int code;
    QString answer;
};

class TunnelStartErrors : public TunnelMode, public ::testing::WithParamInterface<StartErrorCase> {};

TEST_P(TunnelStartErrors, BecomeTheirStatusCodes)
{
    ASSERT_EQ(answerOf("access"), "null");
    pushSettings();
    tunnel.script({{"startError",
                    QJsonObject{{"domain", GetParam().domain}, {"code", GetParam().code}, {"description", "refused"}}}});
    EXPECT_EQ(answerOf("on"), GetParam().answer);
}

// Code 3 appears under two domains, giving 2009 for NEVPNErrorDomain and 2006 for the other, so a
// mapping that looked at the code alone would fail here.
INSTANTIATE_TEST_SUITE_P(Codes, TunnelStartErrors,
                         ::testing::Values(StartErrorCase{"Disabled", "NEVPNErrorDomain", 2, "2005"},
                                           StartErrorCase{"ConnectionFailed", "NEVPNErrorDomain", 3, "2009"},
                                           StartErrorCase{"Stale", "NEVPNErrorDomain", 4, "2010"},
                                           StartErrorCase{"OtherDomain", "SomeExtension", 3, "2006"}),
                         [](const auto &test) { return std::string(test.param.name); });

TEST_F(TunnelMode, StunAnswersItsMapOrItsError)
{
    connectTunnel();
    const QString reply = answerOf("get_stun_ip", QVariantMap{{"server", "stun.example"}, {"port", "3478"}});
    EXPECT_TRUE(reply.startsWith("map:{")) << reply.toStdString();
    // The script changes while the tunnel stays up, so the same request now meets a failing
    // server. The error is flattened to text as "error:", code and message.
    tunnel.script({{"stunReply", "error"}});
    EXPECT_EQ(answerOf("get_stun_ip", QVariantMap{{"server", "stun.example"}, {"port", "3478"}}),
              "error:STUN_ERR:STUN server did not answer");
}

struct TunnelTimeoutCase {
    const char *name;
    QJsonObject script;
    const char *method;
    QVariantMap arguments;
    QString answer;
};

class TunnelTimeouts : public TunnelMode, public ::testing::WithParamInterface<TunnelTimeoutCase> {};

TEST_P(TunnelTimeouts, AnswerAfterFiveSecondsOfSilence)
{
    connectTunnel();
    // Set only once the tunnel is up, so that the stall hits the call under test and not the
    // connection.
    tunnel.script(GetParam().script);
    auto log = call(GetParam().method, GetParam().arguments);
    settle();
    // Checks both sides of the limit: at 4999 ms there must be no answer, and the last millisecond
    // makes 5000 and must bring it.
    clock->advance(5s - 1ms);
    settle();
    // The streamed text is evaluated only when the check fails, that is, when there is a first
    // answer to print.
    EXPECT_FALSE(log->answered()) << log->first().toStdString();
    clock->advance(1ms);
    EXPECT_EQ(log->answers(), QStringList{GetParam().answer});
}

// Silence answers "null" for both of these methods, unlike a silent start, which the next test
// expects to end in 3000.
INSTANTIATE_TEST_SUITE_P(
    Methods, TunnelTimeouts,
    ::testing::Values(TunnelTimeoutCase{"Setter", {{"stallMessages", true}}, "set_rules", {{"rules", "r"}}, "null"},
                      TunnelTimeoutCase{"Stun", {{"stallMessages", true}}, "get_stun_ip", {{"server", "s"}}, "null"}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(TunnelMode, AStartThatIsNeverAnsweredTimesOut)
{
    ASSERT_EQ(answerOf("access"), "null");
    pushSettings();
    // connectTunnel() cannot be used here, as it waits for a start that succeeds; the steps before
    // "on" are repeated by hand.
    tunnel.script({{"stallStart", true}});
    auto on = call("on");
    settle();
    clock->advance(5s - 1ms);
    settle();
    EXPECT_FALSE(on->answered());
    clock->advance(1ms);
    EXPECT_EQ(on->answers(), QStringList{"3000"});
}

TEST_F(TunnelMode, NoHelperIsContacted)
{
    connectTunnel();
    EXPECT_EQ(answerOf("repair_network"), "0");
    EXPECT_EQ(answerOf("off"), "null");
    // Lets pending events run first, since the fake helper counts a connection only when its event
    // loop handles it.
    settle();
    EXPECT_EQ(helper.server().connectionsAccepted(), 0);
}

}  // namespace
