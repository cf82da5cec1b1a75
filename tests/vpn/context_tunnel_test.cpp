// The tunnel as the session and the account requests reach it: the calling context's controller, looked up at
// each call, and nothing at all without one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/service_locator.h"
#include "support/run_task.h"
#include "vpn/context_tunnel.h"
#include "vpn_controller_fixture.h"

namespace mirrow::test {
namespace {

struct TunnelCallRow {
    const char *name;
    std::function<void(app::ContextTunnel &)> call;
    // What the host is asked for with a controller in the context; none when the call asks nothing.
    const char *hostMethod;
};

class ContextTunnelTest : public VpnControllerTest, public ::testing::WithParamInterface<TunnelCallRow> {
protected:
    ~ContextTunnelTest() override { app::ServiceLocator::instance().reset(); }

    // The context's controller, as the core services register it.
    void registerController()
    {
        channel->answerValue(QStringLiteral("set_token"), QVariant());
        channel->answerValue(QStringLiteral("set_hive"), QVariant());
        channel->answer(QStringLiteral("tunnel_property"), [](const QVariantMap &args) {
            return app::ChannelReply::success(QVariant(args.value("key").toString() + "-text"));
        });
        vpn = std::make_shared<app::VpnController>(vpnDependencies(channel));
        app::ServiceLocator::instance().registerSingleton<app::VpnController>(vpn);
    }

    std::shared_ptr<app::VpnController> vpn;
};

TEST_P(ContextTunnelTest, WithAControllerTheCallReachesItsHost)
{
    registerController();
    GetParam().call(app::contextTunnel());
    settle();
    if (GetParam().hostMethod)
        EXPECT_GE(channel->count(QString::fromLatin1(GetParam().hostMethod)), 1) << channel->calls.join(", ").toStdString();
    else
        EXPECT_TRUE(channel->calls.isEmpty()) << channel->calls.join(", ").toStdString();
}

TEST_P(ContextTunnelTest, WithoutAControllerTheCallEndsAndAsksNothing)
{
    GetParam().call(app::contextTunnel());
    settle();
    EXPECT_TRUE(channel->calls.isEmpty()) << channel->calls.join(", ").toStdString();
    app::ContextTunnel &tunnel = app::contextTunnel();
    EXPECT_FALSE(tunnel.isUp());
    EXPECT_TRUE(tunnel.tunnelProof().securityVersion.isEmpty());
    EXPECT_TRUE(tunnel.tunnelProof().sign.isEmpty());
    EXPECT_TRUE(tunnel.publicAddress().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ContextTunnelTest,
    ::testing::Values(TunnelCallRow{"hand_over_the_session", [](app::ContextTunnel &side) { side.pushToken(); }, "set_token"},
                      TunnelCallRow{"load_the_proof", [](app::ContextTunnel &side) { runTask(side.loadTunnelProof()); },
                                    "tunnel_property"},
                      TunnelCallRow{"hand_over_a_tested_node",
                                    [](app::ContextTunnel &side) {
                                        app::Node node;
                                        node.ip = QStringLiteral("127.0.0.1");
                                        node.port = QStringLiteral("443");
                                        runTask(side.pushNode(node));
                                    },
                                    "set_hive"},
                      // The tunnel is down: there is nothing to switch off.
                      TunnelCallRow{"switch_off_while_down", [](app::ContextTunnel &side) { runTask(side.switchOff()); },
                                    nullptr}),
    [](const auto &row) { return std::string(row.param.name); });

// The guest request's proof is what the host gave, once loaded.
TEST_F(VpnControllerTest, TheContextsTunnelProofIsWhatItsHostGave)
{
    channel->answer(QStringLiteral("tunnel_property"), [](const QVariantMap &args) {
        return app::ChannelReply::success(
            QVariant(args.value("key").toString() == app::VpnController::kSecurityVersionKey ? "sv-9" : "sign-9"));
    });
    auto vpn = std::make_shared<app::VpnController>(vpnDependencies(channel));
    app::ServiceLocator::instance().registerSingleton<app::VpnController>(vpn);
    runTask(app::contextTunnel().loadTunnelProof());
    EXPECT_EQ(app::contextTunnel().tunnelProof().securityVersion, "sv-9");
    EXPECT_EQ(app::contextTunnel().tunnelProof().sign, "sign-9");
    app::ServiceLocator::instance().reset();
}

}  // namespace
}  // namespace mirrow::test
