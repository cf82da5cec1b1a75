// The packet-tunnel manager: its configuration, the start options, the status, against the fake extension.
#include <gtest/gtest.h>

#include <QFile>

#include "tunnel_fixture.h"

namespace mirrow::test {
namespace {

using host::TunnelError;
using host::VPNManager;

// Drives the manager through access, start and stop, and checks the result from three sides: the
// stored configurations, the start records of the fake extension, and the manager's own state. The
// helpers change the store behind the manager's back, as the system settings or another program
// would. Starts are judged by the options that arrived, since those decide how the tunnel runs.
// The manager follows the tunnel through status notifications, so the tests wait for its connected
// flag and do not expect it at once.
class VpnManagerTest : public TunnelFixture {
protected:
    // Changes the stored configuration as the user would in the system settings: from outside the manager.
    void setStoredEnabled(bool enabled) {
        // A system of its own on the same folder, so the manager under test can learn of the
        // change from the store or from notifications but not through a shared object.
        auto settings = host::TunnelProviderSystem::create({data.path(), fake.socketPath()});
        Answer<QList<std::shared_ptr<host::TunnelProviderManager>>, std::optional<TunnelError>> loaded;
        settings->loadAllFromPreferences(loaded.callback());
        ASSERT_TRUE(loaded.wait());
        const auto configurations = std::get<0>(loaded.value());
        for (const auto &configuration : configurations) {
            configuration->setEnabled(enabled);
            ASSERT_EQ(complete([&](auto done) { configuration->saveToPreferences(done); }), std::nullopt);
        }
    }

    // Saves a configuration through the layer directly, as another program might have.
    QString addConfiguration(const QString &server) {
        // The identifier is returned so that a test can tell which of several configurations was
        // started or can send a status for it.
        auto made = system->makeManager();
        made->setProtocolConfiguration(host::TunnelProviderProtocol{server, false});
        made->setEnabled(true);
        EXPECT_EQ(complete([&](auto done) { made->saveToPreferences(done); }), std::nullopt);
        return made->identifier();
    }

    QJsonObject lastStartOptions() {
        const QJsonArray starts = fake.records("start");
        // Empty when nothing was started, so a comparison fails cleanly and no record is read from
        // an empty list.
        return starts.isEmpty() ? QJsonObject() : object(starts, -1)["options"].toObject();
    }

    // The manager's own error uses the bundle name as its domain, which sets it apart from errors
    // of the platform.
    TunnelError notFound() const { return TunnelError{kBundle, -1, "VPN Manager not found"}; }
};

TEST_F(VpnManagerTest, AccessCreatesOneEnabledConfigurationAndReusesIt) {
    // The observer is registered by access() and not on creation, so a manager that was just made
    // does not follow the tunnel yet.
    EXPECT_FALSE(manager->statusChangeObserver());
    ASSERT_EQ(access(), std::nullopt);
    ASSERT_EQ(stored().size(), 1);
    const auto configuration = stored().first();
    EXPECT_TRUE(configuration.enabled);
    EXPECT_EQ(configuration.localizedDescription, "QUENlark");
    ASSERT_TRUE(configuration.protocol);
    EXPECT_EQ(configuration.protocol->serverAddress, QString("QUENlark"));
    EXPECT_FALSE(configuration.protocol->disconnectOnSleep);
    EXPECT_TRUE(manager->statusChangeObserver());
    EXPECT_FALSE(manager->connected());

    ASSERT_EQ(access(), std::nullopt);
    EXPECT_EQ(stored().size(), 1) << "the configuration is found again, not made twice";
}

TEST_F(VpnManagerTest, FirstStartMakesSavesReloadsAndStartsTheConfiguration) {
    pushStartSettings();
    ASSERT_EQ(start(), std::nullopt);
    ASSERT_EQ(stored().size(), 1);
    const QJsonArray starts = fake.records("start");
    ASSERT_EQ(starts.size(), 1);
    // The start must name the identifier that is in the store, which ties it to the saved
    // configuration and not to a temporary one.
    EXPECT_EQ(object(starts, 0)["configuration"].toString(), stored().first().identifier);

    // Both variables begin with the opposite of what is expected, so a callback that did not run
    // could not pass the checks.
    bool answered = false, reported = true;
    manager->status([&](bool connected) {
        answered = true;
        reported = connected;
    });
    EXPECT_TRUE(answered) << "status answers at once";
    EXPECT_FALSE(reported) << "connected only once the status notification says so";
    EXPECT_TRUE(waitConnected());
    manager->status([&](bool connected) { reported = connected; });
    EXPECT_TRUE(reported);

    ASSERT_EQ(stop(), std::nullopt);
    EXPECT_EQ(fake.records("stop").size(), 1);
    EXPECT_TRUE(waitConnected(false));
}

TEST_F(VpnManagerTest, SaveErrorOnCreationReachesTheStartAndNothingStarts) {
    // A plain file stands where the data folder's parent would have to be. No folder can be made
    // below a file, so saving fails whatever the user's rights are.
    QFile blocker(data.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The socket is the working one, so the store is the only thing that can stop this start.
    auto blocked = host::TunnelProviderSystem::create({data.filePath("blocker/data"), fake.socketPath()});
    manager = VPNManager::create(blocked, &core, QString::fromLatin1(kBundle));
    pushStartSettings();

    const auto error = start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, host::kVpnErrorDomain);
    EXPECT_EQ(error->code, host::kVpnConfigurationReadWriteFailed);
    EXPECT_EQ(fake.records("start").size(), 0);
}

TEST_F(VpnManagerTest, ADisabledConfigurationIsReenabledOnlyByAccessAndStart) {
    ASSERT_EQ(access(), std::nullopt);
    setStoredEnabled(false);

    // Actions that may not enable it find nothing; the setters keep their values all the same.
    EXPECT_EQ(stop(), notFound());
    // The call reports an error, yet the value is kept for the next start. Callers must not read
    // "not found" as a setting that was thrown away.
    EXPECT_EQ(complete([&](auto done) { manager->setRule("example\\.com", done); }), notFound());
    EXPECT_EQ(manager->rules(), QString("example\\.com"));
    EXPECT_EQ(complete([&](auto done) { manager->setToken("vesk", "1", "t", "d", "v", done); }), notFound());
    EXPECT_EQ(manager->token(), QString("t"));
    Answer<std::optional<QVariantMap>, std::optional<TunnelError>> stun;
    manager->sendStunRequest("stun.example.net", "3478", false, stun.callback());
    ASSERT_TRUE(stun.wait());
    EXPECT_EQ(std::get<0>(stun.value()), std::nullopt);
    EXPECT_EQ(std::get<1>(stun.value()), notFound());
    // The refused calls above must not have switched the configuration on as a side effect.
    EXPECT_FALSE(stored().first().enabled);

    ASSERT_EQ(access(), std::nullopt);
    EXPECT_TRUE(stored().first().enabled);

    // Switched off a second time, to show that start() enables it without a call to access()
    // before it. The counts below show that the same configuration is used again and no second one
    // is made.
    setStoredEnabled(false);
    pushStartSettings();
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_TRUE(stored().first().enabled);
    EXPECT_EQ(stored().size(), 1);
    EXPECT_EQ(fake.records("start").size(), 1);
}

TEST_F(VpnManagerTest, OnlyTheFirstConfigurationWithTheServerAddressIsUsed) {
    // The order matters: a near match comes first, then the right one, then a duplicate. Picking
    // the first entry, ignoring case or taking the last match would each start a wrong
    // configuration.
    addConfiguration("quenlark");  // the comparison is exact, case included
    const QString first = addConfiguration("QUENlark");
    addConfiguration("QUENlark");
    pushStartSettings();
    ASSERT_EQ(start(), std::nullopt);
    ASSERT_EQ(fake.records("start").size(), 1);
    EXPECT_EQ(object(fake.records("start"), 0)["configuration"].toString(), first);
    // The duplicate and the near match stay in the store; the manager neither removes them nor
    // adds one of its own.
    EXPECT_EQ(stored().size(), 3);
}

TEST_F(VpnManagerTest, StatusChangesOfAnotherConfigurationLeaveConnectedAlone) {
    const QString foreign = addConfiguration("other.example");
    ASSERT_EQ(access(), std::nullopt);
    // A foreign status is sent once while the manager is down and once while it is up, since a
    // missing filter could switch the flag in either direction.
    fake.setStatus(3, foreign);
    // A change that must not happen cannot be waited for, so the event loop runs for a fixed time
    // before the check.
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(manager->connected());

    connectTunnel();
    fake.setStatus(1, foreign);
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(manager->connected());
}

TEST_F(VpnManagerTest, StartOptionsCarryEveryValueAndTheDefaults) {
    manager->tunnelInit("vesk", "Test-Mac", "apple", "MacBookPro18,3", {});
    pushStartSettings();
    ASSERT_EQ(start(), std::nullopt);
    // The whole object is compared, so an extra option fails as well; "cidrRules" is missing here
    // because no ranges were set. pushStartSettings() leaves the DNS protocol, the speed limits
    // and IPv6 empty, so "tls", "6400", "0" and "off" are defaults, as are the rules ".*" and the
    // TLS mode "31". The empty OS version is sent as an empty string and not left out.
    const QJsonObject expected{
        {"app", "vesk"},
        {"ip", "203.0.113.9"},
        {"port", "443"},
        {"hive", "hive-7"},
        {"dnsProtocol", "tls"},
        {"uploadSpeedLimit", "6400"},
        {"downloadSpeedLimit", "0"},
        {"ipv6Enable", "off"},
        {"uid", "1001"},
        {"token", "tok-abc"},
        {"device", "dev-1"},
        {"version", "3.2.0"},
        {"force", "global"},
        {"rules", ".*"},
        {"deviceApp", "vesk"},
        {"deviceName", "Test-Mac"},
        {"deviceBrand", "apple"},
        {"deviceModel", "MacBookPro18,3"},
        {"deviceOsVersion", ""},
        {"tlsMode", "31"},
    };
    EXPECT_EQ(lastStartOptions(), expected);
    // The defaults stay, so later starts and messages carry them.
    EXPECT_EQ(manager->tlsMode(), QString("31"));
    // The getters return the defaults too, so a start writes them into the manager and does not
    // just add them to the options.
    EXPECT_EQ(manager->dnsProtocol(), QString("tls"));
    EXPECT_EQ(manager->uploadSpeedLimit(), QString("6400"));
    EXPECT_EQ(manager->downloadSpeedLimit(), QString("0"));
    EXPECT_EQ(manager->ipv6Enable(), QString("off"));
    ASSERT_TRUE(waitConnected());

    // While connected: no TLS mode, and rules and ranges as set.
    complete([&](auto done) { manager->setRule("(a|b)\\.com", done); });
    complete([&](auto done) { manager->setCidrRule("10.0.0.0/8", done); });
    // The mode given to a start on a connected tunnel is left out of the options but remembered:
    // "12" replaces "31" and goes out with the start from disconnected at the end.
    ASSERT_EQ(start("12"), std::nullopt);
    QJsonObject options = lastStartOptions();
    EXPECT_FALSE(options.contains("tlsMode"));
    EXPECT_EQ(options["rules"], "(a|b)\\.com");
    EXPECT_EQ(options["cidrRules"], "10.0.0.0/8");
    EXPECT_EQ(manager->tlsMode(), QString("12"));

    ASSERT_EQ(stop(), std::nullopt);
    ASSERT_TRUE(waitConnected(false));
    // The manager's flag drops as soon as the tunnel leaves the connected state, possibly while it
    // is still disconnecting. The TLS mode goes out only from disconnected, so the test waits for
    // the host's status as well.
    ASSERT_TRUE(spinUntil([&] { return hostStatus() == host::VpnStatus::Disconnected; }));
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_EQ(lastStartOptions()["tlsMode"], "12") << "a start from disconnected carries the remembered mode";
}

TEST_F(VpnManagerTest, AStartWhileConnectingCarriesNoTlsMode) {
    // Keeps the tunnel in Connecting after the start was accepted. The manager's flag is false for
    // both starts, so the TLS mode has to depend on the real status and not on that flag.
    fake.script({{"stallConnect", true}});
    pushStartSettings();
    ASSERT_EQ(start(), std::nullopt);
    ASSERT_TRUE(lastStartOptions().contains("tlsMode"));
    ASSERT_TRUE(spinUntil([&] { return hostStatus() == host::VpnStatus::Connecting; }));
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_FALSE(lastStartOptions().contains("tlsMode"));
}

TEST_F(VpnManagerTest, AStartWithoutASessionOrNodeValueFailsAtOnceAsAnInvalidConfiguration) {
    // Each entry removes one of the nine values a start needs, so every round lacks exactly one of
    // them.
    const std::function<void(VPNManager &)> clear[] = {
        [](VPNManager &m) { m.setApp({}); },
        [](VPNManager &m) { m.setToken(std::optional<QString>()); },
        [](VPNManager &m) { m.setUid({}); },
        [](VPNManager &m) { m.setDevice({}); },
        [](VPNManager &m) { m.setVersion({}); },
        [](VPNManager &m) { m.setIp({}); },
        [](VPNManager &m) { m.setHive(std::optional<QString>()); },
        [](VPNManager &m) { m.setPort({}); },
        [](VPNManager &m) { m.setState({}); },
    };
    for (std::size_t i = 0; i < std::size(clear); ++i) {
        // Adds the index to a failure message, which tells which of the values was missing.
        SCOPED_TRACE(i);
        // A new manager for each round, so nothing cleared or remembered in an earlier one can
        // decide the result.
        auto values = VPNManager::create(system, &core, QString::fromLatin1(kBundle));
        values->setApp("vesk");
        values->setToken(std::optional<QString>("t"));
        values->setUid("1");
        values->setDevice("d");
        values->setVersion("v");
        values->setIp("203.0.113.9");
        values->setHive(std::optional<QString>("h"));
        values->setPort("443");
        values->setState("global");
        clear[i](*values);
        ErrorAnswer answer;
        values->start("12", answer.callback());
        // The event loop has not run since the call, so the answer must have come from within
        // start() itself.
        ASSERT_EQ(answer.calls(), 1) << "answered before the call returns";
        const auto error = std::get<0>(answer.value());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, host::kVpnErrorDomain);
        EXPECT_EQ(error->code, host::kVpnConfigurationInvalid);
        // The start was given the mode "12". It must not be remembered, since the values are
        // checked before the mode is stored.
        EXPECT_FALSE(values->tlsMode()) << "nothing of the skipped start is kept";
    }
    // One wait for all nine rounds, so that a start request still on its way would be recorded
    // before the count.
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(fake.records("start").size(), 0);
}

// An error the fake extension gives to a start request, with a name that ends up in the test's
// name.
struct StartErrorCase {
    const char *name;
    QJsonObject error;
};

class VpnManagerStartErrorTest : public VpnManagerTest,
                                 public ::testing::WithParamInterface<StartErrorCase> {};

TEST_P(VpnManagerStartErrorTest, ReachesTheCompletionUnchanged) {
    // The error travels as JSON from the extension through the platform layer to the completion.
    // Domain, code and description are compared with the scripted ones, so a layer that replaced
    // any of them would fail.
    fake.script({{"startError", GetParam().error}});
    pushStartSettings();
    const auto error = start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, GetParam().error["domain"].toString());
    EXPECT_EQ(error->code, GetParam().error["code"].toInteger());
    EXPECT_EQ(error->description, GetParam().error["description"].toString());
}

// Builds the JSON form of an error in the platform's own domain, as the script's "startError"
// field takes it.
QJsonObject vpnErrorJson(int code, const char *text) {
    return {{"domain", host::kVpnErrorDomain}, {"code", code}, {"description", text}};
}

// Codes 1 to 6 in the platform's domain, and one error from another domain to show that foreign
// errors pass through unchanged as well.
INSTANTIATE_TEST_SUITE_P(
    EveryPlatformError, VpnManagerStartErrorTest,
    ::testing::Values(StartErrorCase{"invalid", vpnErrorJson(1, "configuration invalid")},
                      StartErrorCase{"disabled", vpnErrorJson(2, "configuration disabled")},
                      StartErrorCase{"connectionFailed", vpnErrorJson(3, "connection failed")},
                      StartErrorCase{"stale", vpnErrorJson(4, "configuration stale")},
                      StartErrorCase{"readWrite", vpnErrorJson(5, "configuration read or write failed")},
                      StartErrorCase{"unknown", vpnErrorJson(6, "configuration unknown")},
                      StartErrorCase{
                          "otherDomain",
                          {{"domain", "NSPOSIXErrorDomain"}, {"code", 13}, {"description", "denied"}}}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(VpnManagerTest, AStalledOrDroppedExtensionNeverPretendsTheStartWorked) {
    pushStartSettings();
    fake.script({{"stallStart", true}});
    ErrorAnswer stalled;
    // Called directly, because complete() would fail the test when no answer comes within its time
    // limit.
    manager->start({}, stalled.callback());
    EXPECT_FALSE(stalled.wait(std::chrono::milliseconds(500))) << "a stalled start is not answered";

    // Lifts the stall and lets the next start request break the connection. The first start is
    // still open at that point, so both must end with the same error.
    fake.script({{"stallStart", false}, {"dropOnStart", true}});
    const auto dropped = start();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->code, host::kVpnConnectionFailed);
    ASSERT_TRUE(stalled.wait()) << "the stalled start ends with the connection";
    EXPECT_EQ(std::get<0>(stalled.value())->code, host::kVpnConnectionFailed);
}

TEST_F(VpnManagerTest, LeavingTheConnectedStateRunsAccessAgain) {
    connectTunnel();
    // Switching the configuration off in the system settings takes the tunnel down; the manager notices and
    // switches it back on.
    setStoredEnabled(false);
    ASSERT_TRUE(waitConnected(false));
    // The flag changes first and access() then saves in its own time, so the store is polled until
    // the configuration is enabled again.
    EXPECT_TRUE(spinUntil([&] { return stored().first().enabled; }));

    // Reasserting also leaves the connected state; this time the configuration was switched off quietly.
    ASSERT_EQ(start(), std::nullopt);
    ASSERT_TRUE(waitConnected());
    // Writing the file directly goes past the layer's save, so the running tunnel is not taken
    // down by it. The status sent below is then what makes the manager look at the configuration
    // again.
    auto quietlyOff = stored();
    quietlyOff.first().enabled = false;
    ASSERT_EQ(host::tunnelstore::write(data.path(), quietlyOff), std::nullopt);
    fake.setStatus(4);
    EXPECT_TRUE(waitConnected(false));
    EXPECT_TRUE(spinUntil([&] { return stored().first().enabled; }));
}

}  // namespace
}  // namespace mirrow::test
