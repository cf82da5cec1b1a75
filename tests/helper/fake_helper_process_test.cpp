// The host's helper client driving the real fake-helper program: installation as a service (into the
// test's folders, with a stand-in service manager), readiness, commands, the version check's reinstall on
// the next connect, the helper exiting, and what keeps the fake from serving anybody but its user.
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>

#include "client_fixture.h"

using namespace mirrow;
using namespace mirrow::host;
using namespace mirrow::test;
using namespace std::chrono_literals;

namespace {

// The fake lies beside the other tools, never in the product's bundle.
const QString kBundledHelper = QStringLiteral(MIRROW_TOOLS_DIR "/fake-helper");

// Runs the fake as a separate process against a folder tree of its own. A test starts the helper,
// makes a client and compares the helper's call log. The client holds pointers to the fixture's
// notifications and channel, so it must be destroyed first; tests keep it in a local variable for
// that.
class FakeHelperProcess : public ::testing::Test {
protected:
    ~FakeHelperProcess() override
    {
        // Several tests end with the helper still running. It is killed here because the members,
        // the folders it uses among them, are destroyed only after this body.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    bool startHelper(const QStringList &extra = {})
    {
        process.setProgram(kBundledHelper);
        process.setArguments(QStringList{"--socket-dir", world.socketFolder(), "--log", world.path("calls.jsonl")} +
                             extra);
        process.start();
        if (!process.waitForStarted(5000))
            return false;
        // The socket's file appears when it is bound, a moment before the helper listens on it; a client that
        // connects in between is refused. Ready is when a connection is taken.
        const QString path = world.socketFolder() + "/com.brindwell.app.helper.sock";
        // Each pass tries a fresh connection. The probe sends nothing, so it leaves no line in the
        // call log that tests compare exactly.
        return spinUntil([&] {
            if (!QFileInfo::exists(path))
                return false;
            QLocalSocket probe;
            probe.connectToServer(path);
            const bool listening = probe.waitForConnected(1000);
            probe.abort();
            return listening;
        });
    }

    // Reads the whole log anew on each call, one JSON object per line, in the order written. A log
    // that cannot be opened gives an empty list, the same as no calls.
    QStringList loggedMethods() const
    {
        QFile log(world.path("calls.jsonl"));
        QStringList methods;
        if (!log.open(QIODevice::ReadOnly))
            return methods;
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (!line.isEmpty())
                methods.append(QJsonDocument::fromJson(line).object().value("method").toString());
        }
        return methods;
    }

    std::unique_ptr<HelperClient> makeClient()
    {
        HelperSettings settings = world.settings();
        settings.bundledHelper = kBundledHelper;
        // Only the bundle's info file is taken from these settings; the install, unit and socket
        // folders stay those of the test's world.
        settings.bundleInfoFile = HelperSettings::forBundle(QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/MacOS")).bundleInfoFile;
        auto client = std::make_unique<HelperClient>(ZPQXPC(settings), kDylib, &notifications);
        client->setMethodChannel(&channel);
        // Records what the client tells the app and answers at once. Nothing is recorded until the
        // test pumps events.
        channel.setMethodCallHandler([this](const engine::MethodCall &call, auto sink) {
            appCalls.append(call.method);
            sink->success({});
        });
        return client;
    }

    HelperWorld world;
    QProcess process;
    RecordingNotifications notifications;
    engine::BinaryMessenger messenger;
    engine::MethodChannel channel{&messenger, QStringLiteral("com.quenlark.app/vpn")};
    QStringList appCalls;
};

TEST_F(FakeHelperProcess, InstallReadinessCommandsAndExit)
{
    ASSERT_TRUE(startHelper());
    auto client = makeClient();
    ASSERT_FALSE(QFile::exists(world.installedHelper()));

    // Empty means not answered yet, which a plain bool could not tell from an answer of false.
    std::optional<bool> connected;
    client->ensureHelperConnection(nullptr, [&](bool ok) { connected = ok; }, HelperClient::Install::WhenMissing);
    ASSERT_TRUE(spinUntil([&] { return connected.has_value(); }, 10s));
    ASSERT_TRUE(*connected);
    EXPECT_TRUE(QFileInfo(world.installedHelper()).isExecutable()) << "installed from the bundle";
    EXPECT_EQ(world.serviceManagerCalls(), (QStringList{"daemon-reload", "enable --now com.brindwell.app.helper.socket"}));

    client->remembered().state = "global";
    std::atomic<int> errors{0};
    auto proxy = client->helperProxy([&](const xpc::XpcMessageError &) { ++errors; });
    bool ready = false;
    client->ensureHelperReady(proxy, [&] { ready = true; }, [](const QString &) {});
    ASSERT_TRUE(spinUntil([&] { return ready; }, 10s));

    std::atomic<bool> on{false};
    proxy->iosOn(client->dylib(), "31", "", false, [&] { on = true; });
    ASSERT_TRUE(spinUntil([&] { return on.load(); }));
    // -1 stands for no answer yet, 1 for up and 0 for down, so the wait ends on either answer.
    std::atomic<int> status{-1};
    proxy->getStatusWithCompletion([&](bool up) { status = up ? 1 : 0; });
    ASSERT_TRUE(spinUntil([&] { return status != -1; }));
    EXPECT_EQ(status, 1);

    std::atomic<bool> exited{false};
    proxy->exitHelperWithCompletion([&] { exited = true; });
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    // The first three calls come from ensureHelperReady, the last three from the test itself. The
    // list is compared whole, so a repeated or extra call fails too, and it is read after the
    // process has ended, when no more lines can come.
    EXPECT_EQ(loggedMethods(),
              (QStringList{"access", "tunnelInit", "setForce", "iosOn", "getStatusWithCompletion",
                           "exitHelperWithCompletion"}));
    EXPECT_EQ(errors, 0);
}

TEST_F(FakeHelperProcess, AnOlderBuildIsReplacedAndTheHostReconnects)
{
    // The helper reports build 3, which the version check below must find out of date.
    ASSERT_TRUE(startHelper({"--build", "3"}));
    auto client = makeClient();
    std::optional<bool> connected;
    client->ensureHelperConnection(nullptr, [&](bool ok) { connected = ok; }, HelperClient::Install::WhenMissing);
    ASSERT_TRUE(spinUntil([&] { return connected.has_value(); }, 10s));
    QFile::remove(world.installedHelper());  // installed once; the reinstall must put it back

    // The check only raises hasUpdate; the reinstall waits for the next ensureHelperConnection.
    client->checkHelperVersionIfNeeded();
    ASSERT_TRUE(spinUntil([&] { return client->hasUpdate() == true; }));
    // The user's next connect reinstalls (restarting the service) and brings the helper up again.
    connected.reset();
    // The earlier answer had to be cleared, or the wait below would end at once on the old value.
    client->ensureHelperConnection(nullptr, [&](bool ok) { connected = ok; }, HelperClient::Install::WhenMissing);
    ASSERT_TRUE(spinUntil([&] { return connected.has_value(); }, 10s));
    ASSERT_TRUE(*connected);
    bool ready = false;
    client->ensureHelperReady(client->helperProxy({}), [&] { ready = true; }, [](const QString &) {});
    ASSERT_TRUE(spinUntil([&] { return ready; }, 10s));
    EXPECT_TRUE(QFileInfo(world.installedHelper()).isExecutable());
    EXPECT_EQ(world.serviceManagerCalls().last(), "restart com.brindwell.app.helper.service");
    // The recorded "restart" does not touch the process, so one helper logs everything. The
    // version check comes first because readiness is asked for only after the reconnect.
    EXPECT_EQ(loggedMethods(), (QStringList{"getVersionWithCompletion", "access", "tunnelInit", "setForce"}));
}

TEST_F(FakeHelperProcess, AHelperThatExitsWhileTheTunnelIsOnIsReported)
{
    // The helper starts normally and exits when this method is called, which lets the test bring
    // the client to ready first.
    ASSERT_TRUE(startHelper({"--exit-on", "getStatusWithCompletion"}));
    auto client = makeClient();
    // This connect names no install mode, so the installed file is put in place beforehand.
    world.markInstalled();
    std::optional<bool> connected;
    client->ensureHelperConnection(nullptr, [&](bool ok) { connected = ok; });
    ASSERT_TRUE(spinUntil([&] { return connected.has_value(); }, 10s));
    auto proxy = client->helperProxy({});
    bool ready = false;
    client->ensureHelperReady(proxy, [&] { ready = true; }, [](const QString &) {});
    ASSERT_TRUE(spinUntil([&] { return ready; }, 10s));
    // The loss is to be reported while the tunnel is on, so the client is told so before the
    // helper exits.
    client->setVpnOn(true);

    proxy->getStatusWithCompletion({});
    ASSERT_TRUE(process.waitForFinished(10000));
    // QProcess sees the exit on its own; the client notices the lost connection later, through the
    // event loop, and so needs a second wait.
    ASSERT_TRUE(spinUntil([&] { return appCalls.size() == 1; }, 10s));
    EXPECT_EQ(appCalls, QStringList{"vpn_helper_unavailable"});
    ASSERT_EQ(notifications.shown.size(), 1);
    EXPECT_FALSE(client->reconnectInProgress());
}

// --- What keeps a misplaced fake from serving anybody else

// Connects a bare client; true when the helper closed the connection within the limit.
bool droppedWithin(QLocalSocket &socket, const QString &path, std::chrono::milliseconds limit)
{
    socket.connectToServer(path);
    // A connection that never comes up counts as dropped, as the helper may close it before this
    // side sees it open.
    if (!socket.waitForConnected(5000))
        return true;
    return spinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, limit);
}

TEST_F(FakeHelperProcess, AClientOfAnotherUserIsDroppedAtOnce)
{
    // The allowed uid is set to one above the test's own, which makes the test the foreign user.
    // The start-up probe still passes, since it only needs the connection to be taken.
    ASSERT_TRUE(startHelper({"--client-uid", QString::number(::getuid() + 1)}));
    QLocalSocket socket;
    EXPECT_TRUE(droppedWithin(socket, world.socketFolder() + "/com.brindwell.app.helper.sock", 10s));
    EXPECT_TRUE(loggedMethods().isEmpty());
}

TEST_F(FakeHelperProcess, ASilentClientIsDroppedAfterTheDeadlineAndClientsAreCapped)
{
    ASSERT_TRUE(startHelper({"--frame-deadline-ms", "300", "--max-connections", "1"}));
    const QString path = world.socketFolder() + "/com.brindwell.app.helper.sock";
    // The start-up's own readiness probe may still hold the one place for a moment: try until it is free.
    QLocalSocket first;
    ASSERT_TRUE(spinUntil(
        [&] {
            first.abort();
            first.connectToServer(path);
            return first.waitForConnected(1000);
        },
        10s));
    // The first client holds the only place, so this one must be turned away.
    QLocalSocket second;
    EXPECT_TRUE(droppedWithin(second, path, 10s)) << "one client at most";
    // The first client never sends a frame, so the 300 ms deadline ends it; 20 s is only the limit
    // of the wait.
    EXPECT_TRUE(spinUntil([&] { return first.state() == QLocalSocket::UnconnectedState; }, 20s))
        << "a client that sends nothing is dropped";
}

TEST_F(FakeHelperProcess, ItsSocketIsTheUsersAloneAndTheCorePathOfACallerIsIgnored)
{
    ASSERT_TRUE(startHelper());
    const auto modeOf = [](const QString &path) {
        struct stat info {};
        // The mask keeps the permission, setuid, setgid and sticky bits and removes the file type.
        // A failed stat gives 0, which matches neither expected mode.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0U;
    };
    EXPECT_EQ(modeOf(world.socketFolder()), 0700U);
    EXPECT_EQ(modeOf(world.socketFolder() + "/com.brindwell.app.helper.sock"), 0600U);

    auto client = makeClient();
    world.markInstalled();
    std::optional<bool> connected;
    client->ensureHelperConnection(nullptr, [&](bool ok) { connected = ok; });
    ASSERT_TRUE(spinUntil([&] { return connected.has_value(); }, 10s));
    QString loaded;
    std::atomic<bool> answered{false};
    client->helperProxy({})->access("/tmp/somebody-elses/libcore.so", [&](bool, const QString &, const QString &core) {
        // Written before answered is set, so whoever sees answered as true can read loaded, even
        // from another thread.
        loaded = core;
        answered = true;
    });
    ASSERT_TRUE(spinUntil([&] { return answered.load(); }, 10s));
    EXPECT_EQ(loaded, QStringLiteral(MIRROW_TOOLS_DIR "/libcore.so")) << "its own core, beside it";
}

}  // namespace
