// The region test against fake nodes on 127.0.0.1: the pick, the tiers, the empty end, cancelling, the gate.
#include <QWidget>

#include "core/i18n/locale_model.h"
#include "fake_node_server.h"
#include "nodes_fixture.h"
#include "support/fake_node_tunnel.h"
#include "test_ca.h"
#include "vpn/node_test/node_test.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/region_test/region_test.h"
#include "vpn/region_test/region_test_presenter.h"
#include "vpn/region_test/region_test_run.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;
using app::Node;
using fake::NodeBehaviour;

// Records what the run shows; the test presses the overlay's cancel button.
class RecordingPresenter final : public app::RegionTestPresenter {
public:
    class Overlay final : public app::RegionTestOverlay {
    public:
        mirrow::AsyncResult<bool> closed() const override { return result; }
        void dismiss() override
        {
            dismissed = true;
            result.resolve(false);
        }
        mirrow::AsyncResult<bool> result;
        bool dismissed = false;
    };

    mirrow::AsyncResult<app::RegionRefusedChoice> showRegionRefused(QWidget *,
                                                                    const app::RegionRefusedDialog &dialog) override
    {
        refusals.push_back(dialog);
        mirrow::AsyncResult<app::RegionRefusedChoice> answered;
        answered.resolve(answer);
        return answered;
    }
    void openRefusedChoice(QWidget *context, app::RegionRefusedChoice choice, const QVariantMap &storeExtra) override
    {
        opened.push_back({context, choice, storeExtra});
    }
    std::shared_ptr<app::RegionTestOverlay> showProgress(QWidget *, const QString &message, const QString &) override
    {
        overlay = std::make_shared<Overlay>();
        progressMessage = message;
        return overlay;
    }
    void showNoServer(QWidget *, const QString &title) override { noServer.push_back(title); }

    std::vector<app::RegionRefusedDialog> refusals;
    // What the user answers a refusal, and what the run then asked to open.
    app::RegionRefusedChoice answer = app::RegionRefusedChoice::None;
    struct Opened {
        QWidget *context;
        app::RegionRefusedChoice choice;
        QVariantMap storeExtra;
    };
    std::vector<Opened> opened;
    std::shared_ptr<Overlay> overlay;
    QString progressMessage;
    std::vector<QString> noServer;
};

class RegionTestTest : public NodesFixture {
protected:
    void SetUp() override
    {
        NodesFixture::SetUp();
        trustPem(authority.caCertificatePem());
        app::setNodeTestDeadline(3s);
        app::setNodeTestAsker([this] { return app::NodeTestAsker{{}, {}, keyword, {}}; });
        store = std::make_unique<app::NodesStore>(tunnel.dependencies(*presenter));
    }

    void TearDown() override
    {
        store.reset();
        for (auto &server : servers)
            server->stop();
        app::setNodeTestAsker({});
        app::setNodeTestDeadline(std::nullopt);
        NodesFixture::TearDown();
    }

    Node node(const char *id, NodeBehaviour behaviour, const char *isp = nullptr, const char *delay = "0")
    {
        servers.push_back(std::make_unique<fake::FakeNodeServer>(authority, behaviour));
        servers.back()->setState(fake::Json::object({{"delay", fake::Json::string(delay)}}));
        EXPECT_GT(servers.back()->start(), 0);
        Node n;
        n.type = QStringLiteral("free");
        n.region = QStringLiteral("jp_tokyo");
        n.id = QString::fromLatin1(id);
        n.name = QStringLiteral("Node ") + n.id.value();
        n.host = QStringLiteral("localhost");
        n.ip = n.statusIp = QStringLiteral("127.0.0.1");
        n.port = QString::number(servers.back()->port());
        if (isp)
            n.isp = QStringList{QString::fromLatin1(isp)};
        return n;
    }

    void run(const QList<Node> &nodes, const char *type = "free", bool silent = false)
    {
        runTask(app::testRegion(*store, QString::fromLatin1(type), "jp_tokyo", nodes, &context, silent), 60s);
    }

    // `count` nodes of their own ids, all served by one fake node.
    QList<Node> nodesOn(const fake::FakeNodeServer &server, int count, const char *prefix)
    {
        QList<Node> nodes;
        for (int i = 0; i < count; ++i) {
            Node n;
            n.type = QStringLiteral("free");
            n.region = QStringLiteral("jp_tokyo");
            n.id = QStringLiteral("%1%2").arg(QString::fromLatin1(prefix)).arg(i);
            n.name = QStringLiteral("Node ") + n.id.value();
            n.host = QStringLiteral("localhost");
            n.ip = n.statusIp = QStringLiteral("127.0.0.1");
            n.port = QString::number(server.port());
            nodes.append(n);
        }
        return nodes;
    }

    QString chosenId() const { return store->selectedNode() ? store->selectedNode()->id.value_or("") : QString(); }

    fake::TestCertificateAuthority authority;
    std::vector<std::unique_ptr<fake::FakeNodeServer>> servers;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    // What the store moves, declared first so that it outlives the store.
    FakeNodeTunnel tunnel;
    std::unique_ptr<app::NodesStore> store;
    QWidget context;
    QString keyword;
};

TEST_F(RegionTestTest, PicksTheAnsweringNodeAndReconnectsWhenItWasConnected)
{
    tunnel.tunnelUp = true;
    run({node("stall", NodeBehaviour::Stall), node("closes", NodeBehaviour::CloseEarly),
         node("answers", NodeBehaviour::Answer)});
    EXPECT_EQ(chosenId(), "answers");
    EXPECT_EQ(tunnel.turnOffs, 1);
    EXPECT_EQ(tunnel.turnOns, 1);
    EXPECT_TRUE(tunnel.tunnelUp);
    ASSERT_TRUE(presenter->overlay);
    EXPECT_TRUE(presenter->overlay->dismissed);
    EXPECT_EQ(presenter->progressMessage, app::translate("region_select"));
    EXPECT_FALSE(store->regionTestRunning());
    EXPECT_TRUE(presenter->noServer.empty());
}

TEST_F(RegionTestTest, ANodeServingTheUsersIspWinsOverFasterOthers)
{
    keyword = QStringLiteral("acme");
    app::RemoteConfig::instance().replace({{"isp_mismatch_delay", QStringLiteral("4000")}});
    const QList<Node> nodes{node("other1", NodeBehaviour::Answer), node("acme", NodeBehaviour::AnswerChunked, "acme"),
                            node("other2", NodeBehaviour::Answer)};
    for (int i = 0; i < 3; ++i) {
        run(nodes);
        EXPECT_EQ(chosenId(), "acme") << i;
    }
}

TEST_F(RegionTestTest, ANodeReportingADelayComesAfterOneWithout)
{
    run({node("slow", NodeBehaviour::Answer, nullptr, "1500"), node("quick", NodeBehaviour::Answer)});
    EXPECT_EQ(chosenId(), "quick");
}

TEST_F(RegionTestTest, NoAnswerClearsTheSelectionAndSaysSo)
{
    ASSERT_TRUE(runTask(store->selectNode("free", "jp_tokyo", node("old", NodeBehaviour::Answer))));
    tunnel.tunnelUp = true;
    run({node("a", NodeBehaviour::CloseEarly), node("b", NodeBehaviour::OtherHost)});
    ASSERT_TRUE(spinUntil([&] { return !store->selection().has_value(); }));
    ASSERT_EQ(presenter->noServer.size(), 1u);
    EXPECT_EQ(presenter->noServer.front(), app::translate("region_no_server"));
    EXPECT_EQ(tunnel.tunnelNotices, 1);
    EXPECT_EQ(tunnel.turnOns, 0);
    EXPECT_FALSE(store->regionTestRunning());
}

// Cancelling brings back what the user had: the same node, and the connection when there was one.
TEST_F(RegionTestTest, CancellingRestoresTheNodeAndTheConnection)
{
    const Node old = node("old", NodeBehaviour::Answer);
    ASSERT_TRUE(runTask(store->selectNode("free", "jp_tokyo", old)));
    tunnel.tunnelUp = true;
    int notified = 0;
    QObject listening;  // ends the connection with the test's body
    QObject::connect(store.get(), &app::Listenable::changed, &listening, [&] { ++notified; });
    auto running = app::testRegion(*store, "free", "jp_tokyo", {node("stall", NodeBehaviour::Stall)}, &context);
    ASSERT_TRUE(spinUntil([&] { return presenter->overlay && tunnel.turnOffs == 1; }));
    presenter->overlay->result.resolve(true);
    runTask(std::move(running), 30s);
    EXPECT_EQ(chosenId(), "old");
    EXPECT_EQ(tunnel.turnOns, 1);
    EXPECT_TRUE(tunnel.tunnelUp);
    EXPECT_GE(notified, 1);
    EXPECT_GE(tunnel.tunnelNotices, 1);
    EXPECT_FALSE(store->regionTestRunning());
    EXPECT_TRUE(presenter->noServer.empty());
}

// A region larger than the number of tests in flight: the first ones connect, the rest wait and start as
// earlier tests end, and a node at the end of the list is still tested and chosen.
TEST_F(RegionTestTest, ALargeRegionKeepsABoundedNumberOfTestsInFlight)
{
    constexpr int kBound = app::RegionTestRun::kTestsInFlight;
    app::setNodeTestDeadline(1500ms);
    fake::FakeNodeServer stalled(authority, NodeBehaviour::Stall);
    ASSERT_GT(stalled.start(), 0);
    QList<Node> nodes = nodesOn(stalled, kBound + 5, "stall");
    nodes.append(node("last", NodeBehaviour::Answer));
    auto running = app::testRegion(*store, "free", "jp_tokyo", nodes, &context);
    ASSERT_TRUE(spinUntil([&] { return stalled.connections() == kBound; }));
    // Still the bound a while later, with every one of them stalled: the rest are waiting.
    spinUntil([] { return false; }, 500ms);
    EXPECT_EQ(stalled.connections(), kBound);
    EXPECT_EQ(servers.back()->connections(), 0);
    runTask(std::move(running), 30s);
    EXPECT_EQ(chosenId(), "last");
    EXPECT_EQ(stalled.connections(), kBound + 5);
    stalled.stop();
}

// Cancelling a large run ends it at once: the overlay's answer needs no test to end, and the tests that were
// still waiting never start.
TEST_F(RegionTestTest, CancellingALargeRunEndsItAndStartsNoMoreTests)
{
    constexpr int kBound = app::RegionTestRun::kTestsInFlight;
    app::setNodeTestDeadline(1500ms);
    fake::FakeNodeServer stalled(authority, NodeBehaviour::Stall);
    ASSERT_GT(stalled.start(), 0);
    auto running = app::testRegion(*store, "free", "jp_tokyo", nodesOn(stalled, 10 * kBound, "stall"), &context);
    ASSERT_TRUE(spinUntil([&] { return presenter->overlay && stalled.connections() == kBound; }));
    presenter->overlay->result.resolve(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(store->regionTestRunning());
    // The run completes while the tests in flight still wait for their deadline.
    runTask(std::move(running), 1000ms);
    EXPECT_FALSE(store->selection().has_value());
    // Past the deadline of the tests in flight: none of the waiting ones took their place.
    spinUntil([] { return false; }, 2500ms);
    EXPECT_EQ(stalled.connections(), kBound);
    EXPECT_TRUE(presenter->noServer.empty());
    stalled.stop();
}

struct GateCase {
    const char *type;
    const char *titleKey;
};

class RegionGateTest : public RegionTestTest, public ::testing::WithParamInterface<GateCase> {};

// Without an account only the free types pass; any other type, one the gate does not know included, is refused.
TEST_P(RegionGateTest, RefusesPaidAndUnknownTypesWithoutAnAccount)
{
    run({node("n", NodeBehaviour::Answer)}, GetParam().type);
    ASSERT_EQ(presenter->refusals.size(), 1u);
    EXPECT_EQ(presenter->refusals.front().title, app::translate(GetParam().titleKey));
    EXPECT_FALSE(presenter->overlay);
    EXPECT_FALSE(store->selection().has_value());
    EXPECT_EQ(tunnel.turnOffs, 0);
}

// The user's answer to a refusal is opened from the run's own page; closing it opens nothing.
TEST_F(RegionTestTest, TheAnswerToARefusalIsOpenedFromTheRunsPage)
{
    for (const auto answer : {app::RegionRefusedChoice::Main, app::RegionRefusedChoice::Share,
                              app::RegionRefusedChoice::None}) {
        presenter->opened.clear();
        presenter->answer = answer;
        run({node("n", NodeBehaviour::Answer)}, "vip");
        QCoreApplication::processEvents();
        if (answer == app::RegionRefusedChoice::None) {
            EXPECT_TRUE(presenter->opened.empty());
            continue;
        }
        ASSERT_EQ(presenter->opened.size(), 1u);
        EXPECT_EQ(presenter->opened.front().context, &context);
        EXPECT_EQ(presenter->opened.front().choice, answer);
        EXPECT_TRUE(presenter->opened.front().storeExtra.isEmpty()) << "no account: the store as it opens";
    }
}

INSTANTIATE_TEST_SUITE_P(Types, RegionGateTest,
                         ::testing::Values(GateCase{"regular", "vip_location_not_allowed_title"},
                                           GateCase{"vip", "vip_location_not_allowed_title"},
                                           GateCase{"ultra", "vip_location_not_allowed_title"}),
                         [](const auto &testCase) { return std::string(testCase.param.type); });

TEST_F(RegionTestTest, FreeSignupNodesNeedNoAccount)
{
    Node n = node("signup", NodeBehaviour::Answer);
    run({n}, "free_signup");
    EXPECT_TRUE(presenter->refusals.empty());
    EXPECT_EQ(chosenId(), "signup");
}

TEST_F(RegionTestTest, ASilentRunShowsNothing)
{
    run({node("a", NodeBehaviour::Answer)}, "free", true);
    EXPECT_EQ(chosenId(), "a");
    EXPECT_FALSE(presenter->overlay);
    EXPECT_FALSE(store->silentRegionTestRunning());
}

}  // namespace
}  // namespace mirrow::test
