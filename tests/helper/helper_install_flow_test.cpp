// Making the connection (installing a missing helper first) and the version check with its reinstall.
#include <QFileInfo>

#include "client_fixture.h"

using namespace mirrow;
using namespace mirrow::host;
using namespace mirrow::test;
using namespace std::chrono_literals;

namespace {

// An installation runs the privilege program, which starts the helper: a few processes, which a loaded
// machine can take seconds to start.
constexpr auto kInstallLimit = 30s;

class InstallFlow : public HelperClientFixture {
protected:
    // A privilege program that counts its runs and then does what `body` says.
    HelperSettings elevatedSettings(const QByteArray &body)
    {
        const QString path = world.path("privilege.sh");
        QFile script(path);
        script.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The run is recorded before the body, because bodies such as "exit 126" never come back
        // to the shell. Appending keeps the earlier runs in the count.
        script.write("#!/bin/sh\necho run >> '" + world.path("runs").toUtf8() + "'\n" + body + "\n");
        // The script must be closed before it is launched: closing flushes it, and Linux refuses
        // to execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        HelperSettings s = settings();
        // Always sends the installation through the script above, which privilegeRuns relies on to
        // see it.
        s.elevation = platform::Elevation::Always;
        s.privilegeProgram = path;
        return s;
    }
    int privilegeRuns() const
    {
        QFile runs(world.path("runs"));
        // Each run appends one line, so two runs give two newlines; a file that does not exist yet
        // means no run and counts as 0.
        return runs.open(QIODevice::ReadOnly) ? int(runs.readAll().count('\n')) : 0;
    }
    void notInstalled() { QFile::remove(world.installedHelper()); }
};

TEST_F(InstallFlow, AMissingHelperIsInstalledOnceForEveryCallerThenConnected)
{
    notInstalled();
    auto client = makeClient(elevatedSettings(world.execScriptInWorld()));
    QList<bool> outcomes;
    // Both calls are made before the event loop turns, so the second arrives while the first one's
    // installation is still pending and has to share it.
    client->ensureHelperConnection(nullptr, [&](bool ok) { outcomes.append(ok); }, HelperClient::Install::WhenMissing);
    client->ensureHelperConnection(nullptr, [&](bool ok) { outcomes.append(ok); }, HelperClient::Install::WhenMissing);
    EXPECT_TRUE(outcomes.isEmpty()) << "the installation never blocks the caller";
    ASSERT_TRUE(spinUntil([&] { return outcomes.size() == 2; }, kInstallLimit));
    EXPECT_EQ(outcomes, (QList<bool>{true, true}));
    // Two callers and two answers, but one line in the runs file: the second call started no
    // installation of its own.
    EXPECT_EQ(privilegeRuns(), 1);
    EXPECT_TRUE(QFileInfo(world.installedHelper()).isExecutable());
    ASSERT_NE(client->xpcConnection(), nullptr);

    // A round trip through the new connection shows that it really works, not merely that a
    // pointer was set.
    auto proxy = client->helperProxy({});
    wait(*client, proxy, "1");
    ASSERT_TRUE(spinUntil([&] { return events.contains("ready:1"); }));
}

TEST_F(InstallFlow, ACancelledInstallationAnswersTheCallWithItsErrorAndTheNextCallTriesAgain)
{
    notInstalled();
    // pkexec exits with 126 when the user dismisses its dialog, so this body plays a cancelled
    // consent.
    auto client = makeClient(elevatedSettings("exit 126"));
    auto sink = std::make_shared<RecordingSink>();
    std::optional<bool> connected;
    client->ensureHelperConnection(sink, [&](bool ok) { connected = ok; }, HelperClient::Install::WhenMissing);
    ASSERT_TRUE(spinUntil([&] { return connected.has_value(); }, kInstallLimit));
    EXPECT_FALSE(*connected);
    EXPECT_EQ(sink->answers, QStringList{"error:xpc_connection_error:Helper installation error. Unable to get a "
                                         "valid loading authorization reference to load Helper daemon"});
    EXPECT_FALSE(sink->errorDetails.isValid()) << "no details";
    EXPECT_EQ(client->xpcConnection(), nullptr);

    // The outcome is emptied first; otherwise spinUntil would return at once on the first call's
    // answer.
    connected.reset();
    client->ensureHelperConnection(nullptr, [&](bool ok) { connected = ok; }, HelperClient::Install::WhenMissing);
    ASSERT_TRUE(spinUntil([&] { return connected.has_value(); }, kInstallLimit));
    // The second run shows that the failure was not remembered: a later call asks for consent
    // again.
    EXPECT_EQ(privilegeRuns(), 2);
}

TEST_F(InstallFlow, WithoutPermissionToInstallAMissingHelperFailsAtOnce)
{
    notInstalled();
    auto client = makeClient(elevatedSettings(world.execScriptInWorld()));
    auto sink = std::make_shared<RecordingSink>();
    std::optional<bool> connected;
    client->ensureHelperConnection(sink, [&](bool ok) { connected = ok; }, HelperClient::Install::Never);
    // Asserted without spinning the event loop, so the callback has to run inside the call itself.
    ASSERT_TRUE(connected.has_value());
    EXPECT_FALSE(*connected);
    EXPECT_EQ(sink->answers, QStringList{"error:xpc_connection_error:Helper connection error. Helper is not installed"});
    // These settings could have installed the helper, so zero runs shows that Install::Never held
    // it back.
    EXPECT_EQ(privilegeRuns(), 0);
}

TEST_F(InstallFlow, AnExistingConnectionIsKeptWithoutLookingAtTheFile)
{
    auto client = makeClient();
    connect(*client);
    const auto connection = client->xpcConnection();
    notInstalled();
    bool connected = false;
    // The file is gone by now, yet the answer is true and comes inside the call: an open
    // connection is enough.
    client->ensureHelperConnection(nullptr, [&](bool ok) { connected = ok; });
    EXPECT_TRUE(connected);
    EXPECT_EQ(client->xpcConnection(), connection);
}

TEST_F(InstallFlow, AnOlderHelperIsReinstalledAndReconnected)
{
    helper.server().editScript([](auto &s) { s.build = "9"; });
    auto client = makeClient(elevatedSettings(world.execScriptInWorld()));
    makeReady(*client);
    const auto old = client->xpcConnection();
    // Clearing here makes the call list below start with the version request, which gives it index
    // 0 and the new connection's first call index 1.
    helper.server().clearCalls();

    client->checkHelperVersionIfNeeded();
    // hasUpdate has three states: false while a check runs or when the helper is current, true
    // when the helper is older, and empty when there is no outcome.
    EXPECT_EQ(client->hasUpdate(), false) << "a check is running";
    ASSERT_TRUE(spinUntil([&] { return client->hasUpdate() == true; }));
    // Leaves time for an unwanted reinstall to show itself before the absence of one is checked.
    settle();
    EXPECT_EQ(privilegeRuns(), 0) << "reinstalling asks for consent, so it waits for the user's connect";
    EXPECT_EQ(client->xpcConnection(), old);
    EXPECT_TRUE(client->reinstallOwed());

    // A call that may not install keeps the old helper; the user's connect reinstalls, then reconnects.
    bool kept = false;
    client->ensureHelperConnection(nullptr, [&](bool ok) { kept = ok; });
    EXPECT_TRUE(kept);
    EXPECT_EQ(privilegeRuns(), 0);
    std::optional<bool> connected;
    // The helper file still exists, so WhenMissing alone would not install; the owed reinstall is
    // what makes this call run the script.
    client->ensureHelperConnection(nullptr, [&](bool ok) { connected = ok; }, HelperClient::Install::WhenMissing);
    ASSERT_TRUE(spinUntil([&] { return connected.has_value(); }, kInstallLimit));
    ASSERT_TRUE(*connected);
    ASSERT_TRUE(client->xpcConnection() && client->xpcConnection() != old);
    wait(*client, client->helperProxy({}), "1");
    ASSERT_TRUE(spinUntil([&] { return events.contains("ready:1"); }));
    EXPECT_EQ(privilegeRuns(), 1);
    EXPECT_FALSE(client->reinstallOwed());
    QFile installed(world.installedHelper());
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    // The bundled helper's content now stands in the installed file, so the script really replaced
    // it.
    EXPECT_EQ(installed.readAll(), "#!/bin/sh\n# the helper inside the bundle\n");
    // One version request went over the old connection; the other three calls set up the new one,
    // and the entry at index 1, "access", came on connection 2.
    EXPECT_EQ(methods(), (QStringList{"getVersionWithCompletion", "access", "tunnelInit", "setForce"}));
    EXPECT_EQ(helper.server().calls().at(1).connection, 2);

    // The dropped connection's invalidation, whenever it comes, leaves the new one alone.
    const auto current = client->xpcConnection();
    old->invalidate();
    settle();
    EXPECT_EQ(client->xpcConnection(), current);
    EXPECT_TRUE(client->helperReady());

    // A definite outcome is final for the run of the host.
    client->checkHelperVersionIfNeeded();
    settle();
    EXPECT_EQ(methods().count("getVersionWithCompletion"), 1);
}

TEST_F(InstallFlow, ACurrentHelperKeepsItsConnection)
{
    auto client = makeClient();
    makeReady(*client);
    const auto connection = client->xpcConnection();
    client->checkHelperVersionIfNeeded();
    // hasUpdate reads false both during the check and after it, so it cannot tell when the check
    // ends. The test waits for the request to arrive and lets settle bring in the answer.
    ASSERT_TRUE(spinUntil([&] { return methods().contains("getVersionWithCompletion"); }));
    settle();
    EXPECT_EQ(client->hasUpdate(), false);
    EXPECT_EQ(client->xpcConnection(), connection);
    EXPECT_TRUE(client->helperReady());
}

TEST_F(InstallFlow, NoAnswerInTimeLeavesNoOutcomeAndTheNextAccessChecksAgain)
{
    helper.server().editScript([](auto &s) {
        s.build = "1";
        // A held method is received and counted but stays unanswered until releaseHeld, which lets
        // the test run into the time limit.
        s.held = {"getVersionWithCompletion"};
    });
    auto client = makeClient();
    connect(*client);
    const auto connection = client->xpcConnection();
    client->checkHelperVersionIfNeeded();
    ASSERT_TRUE(helper.waitForCalls(1));
    // The limit is tested from both sides: one millisecond short of it the check still runs, and
    // the last millisecond ends it.
    clock->advance(client->timeouts().versionCheck - 1ms);
    settle();
    EXPECT_EQ(client->hasUpdate(), false);
    clock->advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return !client->hasUpdate().has_value(); }));

    // The answer that comes after the limit (an older build, even) changes nothing.
    helper.releaseHeld();
    settle();
    EXPECT_FALSE(client->hasUpdate().has_value());
    EXPECT_EQ(client->xpcConnection(), connection);

    client->checkHelperVersionIfNeeded();
    // The count includes the held request, so a second call proves that a new check was sent.
    ASSERT_TRUE(helper.waitForCalls(2));
}

TEST_F(InstallFlow, WithoutAConnectionTheCheckHasNoOutcome)
{
    auto client = makeClient();
    client->checkHelperVersionIfNeeded();
    // The check first reads as running even without a connection; the outcome becomes empty only
    // once the event loop turns.
    EXPECT_EQ(client->hasUpdate(), false);
    ASSERT_TRUE(spinUntil([&] { return !client->hasUpdate().has_value(); }));
}

TEST_F(InstallFlow, AFailedReinstallKeepsTheInstalledHelperAndForgetsTheOutcome)
{
    helper.server().editScript([](auto &s) { s.build = ""; });  // an empty build is older than any
    auto client = makeClient(elevatedSettings("exit 126"), "5");
    makeReady(*client);
    const auto connection = client->xpcConnection();
    client->checkHelperVersionIfNeeded();
    ASSERT_TRUE(spinUntil([&] { return client->hasUpdate() == true; }));
    std::optional<bool> connected;
    client->ensureHelperConnection(nullptr, [&](bool ok) { connected = ok; }, HelperClient::Install::WhenMissing);
    ASSERT_TRUE(spinUntil([&] { return privilegeRuns() == 1; }, kInstallLimit));
    ASSERT_TRUE(spinUntil([&] { return connected.has_value(); }, kInstallLimit));
    EXPECT_TRUE(*connected) << "the installed helper stays in use";
    // A failed reinstall drops the "older" outcome instead of keeping it, and the connection made
    // before stays in use.
    ASSERT_TRUE(spinUntil([&] { return !client->hasUpdate().has_value(); }));
    EXPECT_EQ(client->xpcConnection(), connection);
    EXPECT_TRUE(client->helperReady());
    EXPECT_TRUE(notifications.shown.isEmpty());
    EXPECT_TRUE(appCalls.isEmpty());
}

}  // namespace
