// The host's helper client driving the real fake-helper program: installation from the bundle,
// readiness, commands, the version check's reinstall, and the helper exiting.
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "client_fixture.h"

using namespace mirrow;
using namespace mirrow::host;
using namespace mirrow::test;
using namespace std::chrono_literals;

namespace {

const QString kBundledHelper = QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/Library/LaunchServices/com.brindwell.app.helper");

class FakeHelperProcess : public ::testing::Test {
protected:
    ~FakeHelperProcess() override
    {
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
        return process.waitForStarted(5000) &&
               spinUntil([&] { return QFileInfo::exists(world.socketFolder() + "/com.brindwell.app.helper.sock"); });
    }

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
        HelperSettings settings = HelperSettings::forBundle(QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/MacOS"));
        settings.installFolder = world.installFolder();
        settings.socketFolder = world.socketFolder();
        settings.expectedPeerUid = ::getuid();
        auto client = std::make_unique<HelperClient>(ZPQXPC(settings), kDylib, &notifications);
        client->setMethodChannel(&channel);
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

    std::optional<bool> connected;
    client->ensureHelperConnection(nullptr, [&](bool ok) { connected = ok; });
    ASSERT_TRUE(spinUntil([&] { return connected.has_value(); }, 10s));
    ASSERT_TRUE(*connected);
    EXPECT_TRUE(QFileInfo(world.installedHelper()).isExecutable()) << "installed from the bundle";

    client->remembered().state = "global";
    std::atomic<int> errors{0};
    auto proxy = client->helperProxy([&](const xpc::XpcMessageError &) { ++errors; });
    bool ready = false;
    client->ensureHelperReady(proxy, [&] { ready = true; }, [](const QString &) {});
    ASSERT_TRUE(spinUntil([&] { return ready; }, 10s));

    std::atomic<bool> on{false};
    proxy->iosOn(client->dylib(), "31", "", false, [&] { on = true; });
    ASSERT_TRUE(spinUntil([&] { return on.load(); }));
    std::atomic<int> status{-1};
    proxy->getStatusWithCompletion([&](bool up) { status = up ? 1 : 0; });
    ASSERT_TRUE(spinUntil([&] { return status != -1; }));
    EXPECT_EQ(status, 1);

    std::atomic<bool> exited{false};
    proxy->exitHelperWithCompletion([&] { exited = true; });
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(loggedMethods(),
              (QStringList{"access", "tunnelInit", "setForce", "iosOn", "getStatusWithCompletion",
                           "exitHelperWithCompletion"}));
    EXPECT_EQ(errors, 0);
}

TEST_F(FakeHelperProcess, AnOlderBuildIsReplacedAndTheHostReconnects)
{
    ASSERT_TRUE(startHelper({"--build", "3"}));
    auto client = makeClient();
    std::optional<bool> connected;
    client->ensureHelperConnection(nullptr, [&](bool ok) { connected = ok; });
    ASSERT_TRUE(spinUntil([&] { return connected.has_value(); }, 10s));
    QFile::remove(world.installedHelper());  // installed once; the reinstall must put it back

    client->checkHelperVersionIfNeeded();
    ASSERT_TRUE(spinUntil([&] { return client->hasUpdate() == true; }));
    ASSERT_TRUE(spinUntil([&] { return client->helperReady() && !client->reconnectInProgress(); }, 10s));
    EXPECT_TRUE(QFileInfo(world.installedHelper()).isExecutable());
    EXPECT_EQ(loggedMethods(), (QStringList{"getVersionWithCompletion", "access", "tunnelInit", "setForce"}));
}

TEST_F(FakeHelperProcess, AHelperThatExitsWhileTheTunnelIsOnIsReported)
{
    ASSERT_TRUE(startHelper({"--exit-on", "getStatusWithCompletion"}));
    auto client = makeClient();
    std::optional<bool> connected;
    client->ensureHelperConnection(nullptr, [&](bool ok) { connected = ok; });
    ASSERT_TRUE(spinUntil([&] { return connected.has_value(); }, 10s));
    auto proxy = client->helperProxy({});
    bool ready = false;
    client->ensureHelperReady(proxy, [&] { ready = true; }, [](const QString &) {});
    ASSERT_TRUE(spinUntil([&] { return ready; }, 10s));
    client->setVpnOn(true);

    proxy->getStatusWithCompletion({});
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_TRUE(spinUntil([&] { return appCalls.size() == 1; }, 10s));
    EXPECT_EQ(appCalls, QStringList{"vpn_helper_unavailable"});
    ASSERT_EQ(notifications.shown.size(), 1);
    EXPECT_FALSE(client->reconnectInProgress());
}

}  // namespace
