// Switching the tunnel on and off and pushing the session, node and routing to the host, against the
// scripted channel.
#include <QWidget>

#include "api/session/user_model.h"
#include "core/config/remote_config.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/store_providers.h"
#include "simulated_host.h"
#include "support/fake_session_neighbours.h"
#include "support/run_task.h"
#include "vpn_controller_fixture.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;
using app::ChannelReply;
using app::HiveNode;

// The address and port are the same for each node, so tests tell nodes apart by the host alone,
// which the controller sends as "hive" in "set_hive".
app::HiveNode nodeNamed(const QString &host)
{
    HiveNode node;
    node.ip = QStringLiteral("127.0.0.1");
    node.port = QStringLiteral("443");
    node.host = host;
    return node;
}

// A view tree with a root navigator and the stores the controller reads, and a chosen node.
class ConnectTest : public VpnControllerTest {
protected:
    ConnectTest()
    {
        // The configuration is one instance for the whole process, so it is reset here and again
        // in the destructor; otherwise the values one test puts in would decide another test's
        // limits and TLS mode.
        app::RemoteConfig::instance().reset();
        providers = new app::StoreProviders(&root);
        providers->provideExisting<app::UserModel>(&users);
        // This is the first use of controller(), so it is created here. A test on this fixture
        // that names a presenter in its body is too late, because the presenter is picked at
        // creation.
        controller().setUserModel(&users);
        navigator = new app::Navigator(nullptr, &app::rootNavigatorKey(), {}, &root);
        chosen.node = nodeNamed(QStringLiteral("node-1.test"));
    }
    ~ConnectTest() override
    {
        app::RemoteConfig::instance().reset();
    }

    QWidget root;
    app::StoreProviders *providers = nullptr;
    app::Navigator *navigator = nullptr;
    FakeSessionNeighbours neighbours;
    // Built from the neighbours, so it has to be declared after them. The base constructor has
    // already put the preferences and analytics into the locator when this initialiser runs.
    app::UserModel users{neighbours.dependencies(app::UserModelServices::fromLocator())};
    SimulatedHost host{*channel};
};

TEST_F(ConnectTest, TurnOnPollsUntilTheHostReportsTheTunnelUp)
{
    int polls = 0;
    // Polls one and two answer false and the third answers true, so a start that stops early or
    // asks once more fails the count below.
    channel->answer("get_status", [&](const QVariantMap &) { return ChannelReply::success(++polls >= 3); });
    const auto code = runTask(controller().turnOn());
    // turnOn gives an optional code: "0" is a start that worked, and no value means nothing was
    // started. Writing the empty case as "null" keeps the two apart in a failure message.
    EXPECT_EQ(code.value_or("null"), "0");
    EXPECT_TRUE(controller().tunneled());
    EXPECT_EQ(polls, 3);
    const QVariantMap on = channel->lastArguments("on");
    // No node has been pushed yet, so this is the built-in TLS mode.
    EXPECT_EQ(on.value("tlsMode"), "31");
    EXPECT_EQ(on.value("dnsMode"), "hide");
    EXPECT_FALSE(on.contains("useProxy")) << "global routing over the full-device tunnel";

    channel->calls.clear();
    EXPECT_FALSE(runTask(controller().turnOn()).has_value()) << "already up";
    EXPECT_TRUE(commands(*channel).isEmpty());
}

TEST_F(ConnectTest, AnUnknownStatusKeepsPollingAndEndsWithTheAppsCode)
{
    // The helper could not say (null), the call failed, or the host does not know the call: none of these is
    // a tunnel that is up.
    int polls = 0;
    channel->answer("get_status", [&](const QVariantMap &) {
        // The three kinds of answer take turns: over 31 polls the null comes 11 times, the error
        // and the unknown call 10 times each.
        switch (polls++ % 3) {
        case 0: return ChannelReply::success();
        case 1: return ChannelReply::error("timeout", "helper did not answer");
        default: return ChannelReply::notImplemented();
        }
    });
    // The probe is switched off so that no verification pass can change the state checked at the
    // end.
    controller().settings().setInternetTestValues({}, false, false);
    // Asking for a start that is marked verified must not leave that mark behind when the tunnel
    // never comes up. The long limit leaves room for all thirty waits.
    const auto code = runTask(controller().turnOn(true), 40s);
    EXPECT_EQ(code.value_or("null"), "2007");
    EXPECT_EQ(controller().lastErrorCode().value_or("null"), "2007");
    EXPECT_EQ(polls, 31) << "one status call and thirty more after a wait each";
    settle();
    EXPECT_FALSE(controller().tunneled());
    EXPECT_EQ(controller().connected(), app::Verification::Pending) << "with the probe off nothing is marked verified";
}

TEST_F(ConnectTest, AHostCodeIsReturnedAtOnceAndClearedByTheNextStart)
{
    channel->answerValue("on", QString("3000"));
    EXPECT_EQ(runTask(controller().turnOn()).value_or("null"), "3000");
    EXPECT_EQ(controller().lastErrorCode().value_or("null"), "3000");
    // A code other than "0" ends the start before the first status poll.
    EXPECT_EQ(channel->count("get_status"), 0);

    // The check sits inside the answer because this is the moment the second start is under way;
    // after it succeeds, an empty code would no longer show when the old one was cleared.
    channel->answer("on", [&](const QVariantMap &) {
        // The code of the earlier start is gone while this one runs.
        EXPECT_FALSE(controller().lastErrorCode().has_value());
        // This answer replaces the simulated host's own reply to "on", so the test has to mark the
        // host up itself for the status polls that follow.
        host.setUp(true);
        return ChannelReply::success(QString("0"));
    });
    EXPECT_EQ(runTask(controller().turnOn()).value_or("null"), "0");
    EXPECT_FALSE(controller().lastErrorCode().has_value());
}

TEST_F(ConnectTest, TurnOffPollsUntilDownAndDoesNothingWhenBelievedDown)
{
    runTask(controller().turnOff());
    EXPECT_TRUE(commands(*channel).isEmpty()) << "nothing is sent while the app believes the tunnel down";

    runTask(controller().turnOn());
    ASSERT_TRUE(controller().tunneled());
    int notified = 0;
    // Connected after the start, so only notifications from switching off are counted.
    QObject::connect(&controller(), &app::Listenable::changed, [&] { ++notified; });
    // An unanswerable status after "off" counts as down.
    channel->answerError("get_status", "timeout");
    // turnOn reads the same failed status the other way: there it is not up and polling goes on,
    // here it is not up and the work is done.
    runTask(controller().turnOff());
    EXPECT_FALSE(controller().tunneled());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(commands(*channel).last(), "off");
}

// With no page showing (a tray action, a background refresh) "set_token" still carries the signed-in user
// of the session the controller was handed.
TEST_F(VpnControllerTest, WithNoPageShowingTheTokenIsTheSignedInUsers)
{
    // ConnectTest would not do for this case, since its constructor creates a navigator under the
    // root key.
    ASSERT_EQ(app::rootNavigatorKey().currentContext(), nullptr);
    FakeSessionNeighbours neighbours;
    app::UserModel users(neighbours.dependencies(app::UserModelServices::fromLocator()));
    app::User user;
    user.token = QStringLiteral("tok-tray");
    user.uid = QStringLiteral("10002");
    users.setSession(user);
    controller().setUserModel(&users);
    runTask(controller().pushToken());
    EXPECT_EQ(channel->lastArguments("set_token").value("token"), "tok-tray");
    EXPECT_EQ(channel->lastArguments("set_token").value("uid"), "10002");
}

// Nor does "set_hive" need a page: the chosen node is the node store's, whatever shows.
TEST_F(VpnControllerTest, WithNoPageShowingTheChosenNodeIsSent)
{
    ASSERT_EQ(app::rootNavigatorKey().currentContext(), nullptr);
    chosen.node = nodeNamed(QStringLiteral("127.0.0.1"));
    runTask(controller().pushNode());
    EXPECT_EQ(channel->count("set_hive"), 1);
    EXPECT_EQ(channel->lastArguments("set_hive").value("ip"), "127.0.0.1");
}

TEST_F(ConnectTest, PushesCarryTheSessionAndTheChosenNode)
{
    app::User user;
    user.token = QStringLiteral("tok-1");
    user.uid = QStringLiteral("10001");
    users.setSession(user);
    runTask(controller().pushToken());
    QVariantMap token = channel->lastArguments("set_token");
    EXPECT_EQ(token.value("token"), "tok-1");
    EXPECT_EQ(token.value("uid"), "10001") << "the user id when the name is null";
    // A name takes the place of the id in "uid": the same session now sends "alice" instead of
    // "10001".
    user.name = QStringLiteral("alice");
    users.setSession(user);
    runTask(controller().pushToken());
    EXPECT_EQ(channel->lastArguments("set_token").value("uid"), "alice");

    chosen.node->host = QStringLiteral("localhost");
    chosen.node->ip = QStringLiteral("localhost");
    chosen.node->dnsProtocol = QStringLiteral("udp");
    // Limits are read as numbers and written back in their shortest form, so " 0100 " is sent as
    // "100" and "2.50" as "2.5".
    chosen.node->uploadLimit = QStringLiteral(" 0100 ");
    chosen.node->downloadLimit = QStringLiteral("2.50");
    chosen.node->tlsMode = QStringLiteral("7");
    chosen.node->ipv6Enable = true;
    runTask(controller().pushNode());
    const QVariantMap hive = channel->lastArguments("set_hive");
    // The host name is resolved before it is sent, and localhost may resolve to either loopback
    // family.
    EXPECT_TRUE(hive.value("ip") == "127.0.0.1" || hive.value("ip") == "::1") << hive.value("ip").toString().toStdString();
    EXPECT_EQ(hive.value("port"), "443");
    EXPECT_EQ(hive.value("hive"), "localhost");
    EXPECT_EQ(hive.value("dnsProtocol"), "udp");
    EXPECT_EQ(hive.value("uploadSpeedLimit"), "100");
    EXPECT_EQ(hive.value("downloadSpeedLimit"), "2.5");
    EXPECT_EQ(hive.value("ipv6Enable"), "on");
    // The node's TLS mode is kept by the controller and travels with "on", not checked here as
    // part of "set_hive".
    EXPECT_EQ(controller().tlsMode(), "7");
    EXPECT_EQ(controller().connectionKey(), hive.value("ip").toString() + "|localhost|443");
}

TEST_F(ConnectTest, NodeDefaultsComeFromTheConfigurationThenTheBuiltInValues)
{
    // Configured limits count only where the node has none, and they are passed on as written:
    // "1.0" stays "1.0". A node limit that is present but no number goes straight to the built-in
    // value, so "fast" gives "6400" although the configuration says 300.
    const struct {
        const char *name;
        std::optional<QString> upload, download;
        std::map<QString, QString> config;
        const char *expectedUp, *expectedDown, *expectedTls;
    } cases[] = {
        {"nothing set", {}, {}, {}, "6400", "0", "31"},
        {"the configuration's values", {}, {},
         {{"core_upload_limit", "300"}, {"core_download_limit", "1.0"}, {"tls_mode", "9"}}, "300", "1.0", "9"},
        {"a limit that is no number", QString("fast"), QString("slow"), {{"core_upload_limit", "300"}}, "6400", "0",
         "31"},
    };
    for (const auto &c : cases) {
        app::RemoteConfig::Values values;
        for (const auto &[key, value] : c.config)
            values.insert(key, value);
        // The whole set is replaced, which is why the last case sees TLS mode "31" again and not
        // the "9" of the case before.
        app::RemoteConfig::instance().replace(values);
        HiveNode node = nodeNamed("node-2.test");
        node.uploadLimit = c.upload;
        node.downloadLimit = c.download;
        chosen.node = node;
        runTask(controller().pushNode());
        const QVariantMap hive = channel->lastArguments("set_hive");
        EXPECT_EQ(hive.value("dnsProtocol"), "tls") << c.name;
        EXPECT_EQ(hive.value("ipv6Enable"), "off") << c.name;
        EXPECT_EQ(hive.value("uploadSpeedLimit"), c.expectedUp) << c.name;
        EXPECT_EQ(hive.value("downloadSpeedLimit"), c.expectedDown) << c.name;
        EXPECT_EQ(controller().tlsMode(), c.expectedTls) << c.name;
    }
}

TEST_F(ConnectTest, NoNodeMeansNoSetHiveAndAnExplicitNodeGoesFirst)
{
    chosen.node.reset();
    runTask(controller().pushNode());
    EXPECT_EQ(channel->count("set_hive"), 0) << "empty values would read to the host as a node";

    chosen.node = nodeNamed("chosen.test");
    runTask(controller().pushNode(nodeNamed("explicit.test")));
    // One call sends two commands: the explicit node first, then the chosen one, which is
    // therefore the node the controller remembers as last sent.
    ASSERT_EQ(channel->count("set_hive"), 2);
    QStringList hives;
    // The two lists run in parallel: arguments[i] belongs to calls[i].
    for (int i = 0; i < channel->calls.size(); ++i)
        if (channel->calls[i] == "set_hive")
            hives.append(channel->arguments[i].value("hive").toString());
    EXPECT_EQ(hives, (QStringList{"explicit.test", "chosen.test"}));
    EXPECT_EQ(controller().lastHiveArgs().value("hive"), "chosen.test");
}

TEST_F(ConnectTest, PushingANodeWhileUpSwitchesOffSendsTheNodeAndReconnectsVerified)
{
    runTask(controller().turnOn());
    channel->calls.clear();
    channel->arguments.clear();
    runTask(controller().pushNode());
    // The node goes out between "off" and "on", so the host starts again with the new node already
    // in place.
    EXPECT_EQ(commands(*channel), (QStringList{"off", "set_hive", "on"}));
    EXPECT_TRUE(controller().tunneled());
    EXPECT_EQ(controller().connected(), app::Verification::Verified) << "a reconnect starts verified";
}

TEST_F(ConnectTest, OverlappingPushesReachTheHostInLockOrder)
{
    runTask(controller().turnOn());
    channel->calls.clear();
    // The node push takes the configuration lock first and queues "off" on the tunnel lock ahead of its
    // node; the session waits for the tunnel lock behind it, the routing push for the configuration lock.
    auto node = controller().pushNode();
    // A QCoro task runs up to its first suspension as soon as it is called, so the order of these
    // three calls is the order in which the locks are asked for. The order of the runTask calls
    // below does not matter to it.
    auto routing = controller().applyRouting(true);
    auto token = controller().pushToken();
    runTask(std::move(node), 20s);
    runTask(std::move(token), 20s);
    runTask(std::move(routing), 20s);
    // "set_token" slips in between "set_hive" and "on" because the tunnel lock is given up between
    // the steps of a reconnect. The routing push cannot do so: the node push keeps the
    // configuration lock until its "on" is through, and only then do the second "off",
    // "set_force_routing" and "on" follow.
    EXPECT_EQ(commands(*channel), (QStringList{"off", "set_hive", "set_token", "on", "off", "set_force_routing", "on"}));
    EXPECT_TRUE(controller().tunneled());
}

TEST_F(ConnectTest, ApplyRoutingSendsOnlyWhatChangedAndOwesAReconnectWhenTheModeMoves)
{
    runTask(controller().applyRouting());
    runTask(controller().applyRouting());
    // The second call finds the state it would send already sent and stays silent.
    EXPECT_EQ(channel->count("set_force_routing"), 1);
    EXPECT_EQ(channel->lastArguments("set_force_routing").value("state"), "on");

    runTask(controller().turnOn());
    channel->calls.clear();
    channel->arguments.clear();
    // The scope changes while the reconnecting push waits for its routing command.
    channel->hold("set_force_routing");
    // Leaving global mode gives the push below something new to send.
    runTask(controller().setGlobalMode(false));
    auto routing = controller().applyRouting(true);
    ASSERT_TRUE(spinUntil([&] { return channel->heldCount("set_force_routing") == 1; }));
    // The mode goes back to global while the host still works on the other state. When the answer
    // comes, what was sent is out of date, so the push does not switch on again with it.
    runTask(controller().setGlobalMode(true));
    ASSERT_TRUE(channel->releaseNext("set_force_routing", ChannelReply::success()));
    runTask(std::move(routing));
    EXPECT_FALSE(controller().tunneled()) << "the reconnect is left for the next push";
    EXPECT_TRUE(controller().reconnectOwed());

    // This replaces the hold, so the next routing command is answered at once.
    channel->answerValue("set_force_routing", QVariant());
    // Called without asking for a reconnect, yet the tunnel comes back up: the reconnect still
    // owed is made good here, after "on" has been sent for the restored global mode.
    runTask(controller().applyRouting());
    EXPECT_TRUE(controller().tunneled());
    EXPECT_FALSE(controller().reconnectOwed());
    EXPECT_EQ(channel->lastArguments("set_force_routing").value("state").toString(), "on");
}

}  // namespace
}  // namespace mirrow::test
