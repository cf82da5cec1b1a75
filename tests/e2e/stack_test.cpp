// The whole stack in one process: the app's VpnController through the engine's channel, the host's VPN
// plug-in and its back-end, against the fake helper or the fake tunnel, the fake service and the fake core.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include "core/service_locator.h"
#include "method_channel.h"
#include "e2e/stack_driving.h"
#include "e2e/stack_fixture.h"
#include "support/run_task.h"
#include "vpn/connect/hive_node.h"
#include "vpn/vpn_controller.h"
#include "vpn/vpn_plugins.h"

using namespace mirrow;
using namespace std::chrono_literals;
using test::runTask;
using test::spinUntil;

namespace {

constexpr bool kPacketTunnel = MIRROW_E2E_PACKET_TUNNEL;

class WholeStack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The app and the host each read the back-end from the bundle beside the executable (this test's
        // own) by their shared rule; nothing overrides it.
        s_stack = new e2e::Stack(kPacketTunnel);
        s_error = s_stack->start();
    }
    static void TearDownTestSuite()
    {
        delete s_stack;
        s_stack = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString(); }

    static std::shared_ptr<app::VpnController> controller()
    {
        return app::ServiceLocator::instance().get<app::VpnController>();
    }

    // Switches the tunnel through the controller as the connect handler does: the session, the chosen node
    // and the routing pushed together, then "on" and its polling; or "off" and its polling.
    static bool switchTunnel(bool on)
    {
        QString code;
        const bool reached = e2e::switchTunnel(*controller(), on, &code);
        if (on && !code.isEmpty() && code != "0")
            ADD_FAILURE() << "on failed with " << code.toStdString();
        return reached;
    }

    static e2e::Stack *s_stack;
    static QString s_error;
};

e2e::Stack *WholeStack::s_stack = nullptr;
QString WholeStack::s_error;

TEST_F(WholeStack, StartsWithAccessAndInitAndSwitchesTheTunnelOnAndOff)
{
    // Both sides found the same back-end in the bundle.
    EXPECT_EQ(app::VpnController::helperMode(), !kPacketTunnel);
    EXPECT_EQ(host::vpnPluginUsesHelper(), !kPacketTunnel);

    auto vpn = controller();
    if (!kPacketTunnel) {
        // The start-up asked for access with no helper installed: unreachable, and nothing asked for
        // privilege before the user's connect.
        EXPECT_EQ(vpn->accessCode().value_or("none"), "1000");
        EXPECT_FALSE(QFile::exists(s_stack->installedHelper()));
        EXPECT_TRUE(s_stack->serviceManagerCalls().isEmpty());
    }

    // Switching on installs the helper as a service (in helper mode), then brings the tunnel up.
    ASSERT_TRUE(switchTunnel(true)) << "the tunnel came up";
    if (!kPacketTunnel) {
        EXPECT_TRUE(QFileInfo(s_stack->installedHelper()).isExecutable());
        EXPECT_EQ(s_stack->serviceManagerCalls(),
                  (QStringList{"daemon-reload", "enable --now com.brindwell.app.helper.socket"}));
    }
    ASSERT_TRUE(switchTunnel(false)) << "the tunnel went down";

    // Asking again: the helper says whether access was granted; the packet tunnel only loads its
    // configuration.
    runTask(vpn->loadAccess(), 20s);
    EXPECT_EQ(vpn->accessCode().value_or("none"), kPacketTunnel ? "none" : "0");
    runTask(vpn->initTunnel(), 20s);
    EXPECT_FALSE(vpn->tunneled());

    // The service's configuration names its own answering URL as the connection test.
    ASSERT_TRUE(spinUntil([&] { return vpn->settings().probeEnabled(); }, 30s)) << "the configuration was applied";
    ASSERT_TRUE(switchTunnel(true)) << "the tunnel came up";
    EXPECT_TRUE(spinUntil([&] { return vpn->isVerified(); }, 30s)) << "the probe reached the test URL";
    EXPECT_EQ(vpn->lastHiveArgs().value("hive"), "node-1.test");
    ASSERT_TRUE(switchTunnel(false)) << "the tunnel went down";
    EXPECT_EQ(vpn->connected(), app::Verification::Pending);

    if (kPacketTunnel) {
        const QStringList kinds = s_stack->tunnelRecordKinds();
        EXPECT_TRUE(kinds.contains("start")) << kinds.join(",").toStdString();
        EXPECT_TRUE(kinds.contains("stop")) << kinds.join(",").toStdString();
    } else {
        const QStringList calls = s_stack->helperCalls();
        for (const char *method : {"access", "tunnelInit", "getStatusWithCompletion", "iosOn", "iosOff"})
            EXPECT_TRUE(calls.contains(method)) << method << " in " << calls.join(",").toStdString();
        // Session, node and routing reach the helper before it switches on.
        for (const char *method : {"access", "setToken", "setHive", "setForce"}) {
            EXPECT_TRUE(calls.contains(method)) << method << " in " << calls.join(",").toStdString();
            EXPECT_LT(calls.indexOf(method), calls.indexOf("iosOn")) << method;
        }
    }
}

// Packet-tunnel mode runs only the test above: its extension's descriptor is one file of the executable's
// bundle, so a second test process beside it would share (and remove) it.
#if !MIRROW_E2E_PACKET_TUNNEL
TEST_F(WholeStack, AnUpdateReachesTheHelperOnlyWithThePublishersSignature)
{
    const struct {
        const char *name;
        bool signedByPublisher;
        bool reachesHelper;
    } cases[] = {
        {"bad signature", false, false},
        {"publisher's signature", true, true},
    };
    const engine::MethodChannel update(s_stack->appMessenger(), "com.quenlark.app/inAppUpdate");
    for (const auto &c : cases) {
        const QString package = s_stack->path(QString("MirrowVPN-%1.pkg").arg(c.name).replace(' ', '-'));
        QFile out(package);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("installer of " + QByteArray(c.name));
        out.close();
        if (c.signedByPublisher) {
            ASSERT_TRUE(s_stack->signPackage(package));
        } else {
            QFile signature(package + ".sig");
            ASSERT_TRUE(signature.open(QIODevice::WriteOnly));
            signature.write(QByteArray(256, 'x'));
        }
        QVariantMap arguments;
        arguments.insert("installerPath", package);
        const engine::MethodResult result = runTask(update.invoke("inAppUpdate", arguments), 45s);
        const bool reached = s_stack->helperCalls().contains("inAppUpdateWithPath");
        EXPECT_EQ(reached, c.reachesHelper) << c.name;
        if (c.reachesHelper) {
            EXPECT_TRUE(result.isSuccess()) << c.name << ": " << result.errorCode.toStdString() << " "
                                            << result.errorMessage.toStdString();
        } else {
            EXPECT_TRUE(result.isError()) << c.name;
            EXPECT_EQ(result.errorCode, "INSTALL_FAILED") << c.name;
        }
    }
}

TEST_F(WholeStack, LosingTheHelperWhileOnTellsTheUserAndTheApp)
{
    // The app's handler of the host's calls (the start-up does not install it yet).
    controller()->listenVpnChannel();
    ASSERT_TRUE(switchTunnel(true));
    s_stack->helper().kill();
    // The app's next status check finds the helper gone; the host tries to reconnect, fails, and reports
    // it, and the app then knows the tunnel is down.
    ASSERT_TRUE(spinUntil(
        [] {
            if (!controller()->tunneled())
                return true;
            runTask(controller()->refreshStatus(), 20s);
            return !controller()->tunneled();
        },
        60s))
        << "vpn_helper_unavailable reached the app";
    ASSERT_EQ(s_stack->notifications().size(), 1) << "the user was told once: "
                                                  << s_stack->notifications().join(" | ").toStdString();
    // In the app's language (English here), from the app's own table.
    EXPECT_EQ(s_stack->notifications().first(),
              "VPN disconnected: The MirrowVPN helper stopped, so the VPN is off. Connect again to turn it back on.");
}
#endif

}  // namespace
