// Node tests over TLS against fake node servers on 127.0.0.1, and the request they send.
#include <QJsonDocument>

#include "fake_node_server.h"
#include "nodes_fixture.h"
#include "test_ca.h"
#include "vpn/node_test/node_test.h"
#include "support/fake_node_tunnel.h"
#include "vpn/nodes/nodes_store.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;
using app::Node;
using fake::NodeBehaviour;

// Node tests are checked at three levels: the query text built for a host, the effect of an answer
// body on a Node, and a complete run over TLS against a fake server. The first two call plain
// functions and need no network. For complete runs the fixture makes the app trust its own
// authority, shortens the shared test deadline and builds a store; nodeOn() then describes a
// running server as a Node and test() runs one test to its end. A result is reported twice,
// through the callbacks and in the Node itself, and the tests look at both.
TEST(NodeTestQuery, EncodesTheAskersValuesButNotTheHost)
{
    EXPECT_EQ(app::nodeTestQuery("node.example", "", "", "", ""), "t=node.example");
    // An unencoded ampersand in the provider name would start a new parameter, so it becomes %26,
    // and the slash becomes %2F.
    EXPECT_EQ(app::nodeTestQuery("node.example", "203.0.113.9", "Acme & Co", "acme/1", "JP"),
              "t=node.example&ip=203.0.113.9&isp=Acme%20%26%20Co&isp_keyword=acme%2F1&country=JP");
    // An empty value drops its parameter altogether, key included. Other text is encoded as UTF-8
    // bytes, so Ü becomes %C3%9C, and a space becomes %20 and not a plus sign; the marks ( ) ! * '
    // ~ stay as they are.
    EXPECT_EQ(app::nodeTestQuery("10.0.0.1", "", "Ünï (x)!*'~", "", ""), "t=10.0.0.1&isp=%C3%9Cn%C3%AF%20(x)!*'~");
}

TEST(NodeTestQuery, RefusesAHostThatIsNeitherANameNorAnAddress)
{
    // The host enters the query unencoded, so this check is what keeps slashes, spaces, question
    // marks and line breaks out of the request line.
    for (const char *host : {"", "node.example/evil", "node example", "node.example?x=1", "-bad.example",
                             "node.example\r\nX: 1", "a..b"})
        EXPECT_FALSE(app::nodeTestQuery(QString::fromUtf8(host), "", "", "", "").has_value()) << host;
    for (const char *host : {"localhost", "jp-1.node.example", "node.example.", "2001:db8::1", "192.0.2.1"})
        EXPECT_TRUE(app::isDnsNameOrIpLiteral(QString::fromUtf8(host))) << host;
}

struct AnswerCase {
    const char *name;
    const char *body;
    std::function<void(bool, const Node &)> check;
};

class NodeAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(NodeAnswerTest, ReadsTheNodesState)
{
    Node node;
    node.host = QStringLiteral("localhost");
    // A version already present lets the rows tell three outcomes apart: replaced, cleared, or
    // left alone.
    node.version = QStringLiteral("old");
    const bool valid = app::applyNodeAnswer(node, GetParam().body);
    GetParam().check(valid, node);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NodeAnswerTest,
    ::testing::Values(
        AnswerCase{"Full",
                   R"({"t":"localhost","tls_mode":"33","dns_protocol":"doh","linkup_limit":"5","linkdown_limit":9,
                      "ip6":"true","delay":"12.9","hostname":"b","node_tree":{"a":{"version":"1"},"b":{"version":"2"}}})",
                   [](bool valid, const Node &n) {
                       ASSERT_TRUE(valid);
                       EXPECT_EQ(n.tlsMode, "33");
                       EXPECT_EQ(n.dnsProtocol, "doh");
                       EXPECT_EQ(n.linkdownLimit, "9");
                       EXPECT_TRUE(n.ipv6Enable);
                       // The delay may arrive as text, and its fraction is cut off: \"12.9\" gives
                       // 12.
                       EXPECT_EQ(n.serverDelayMs, 12);
                       // The hostname \"b\" picks that entry of the tree, so the version is 2 and
                       // not the 1 of the first entry.
                       EXPECT_EQ(n.version, "2");
                       EXPECT_EQ(n.coreVersions->size(), 2);
                   }},
        AnswerCase{"OneTreeEntryWithoutHostname", R"({"t":"localhost","node_tree":{"a":{"version":"7"},"x":3}})",
                   [](bool valid, const Node &n) {
                       ASSERT_TRUE(valid);
                       // The entry x is not an object and does not count, which leaves a as the
                       // single candidate, and that one needs no hostname.
                       EXPECT_EQ(n.version, "7");
                   }},
        AnswerCase{"TwoTreeEntriesNoMatchingHostname",
                   R"({"t":"localhost","node_tree":{"a":{"version":"1"},"b":{"version":"2"}}})",
                   [](bool valid, const Node &n) {
                       ASSERT_TRUE(valid);
                       // With two candidates and no hostname to choose by, the earlier version is
                       // cleared and not kept, since it may no longer hold; the list of versions
                       // is still filled.
                       EXPECT_FALSE(n.version.has_value());
                       EXPECT_EQ(n.coreVersions->size(), 2);
                   }},
        AnswerCase{"NoDelayIsZero", R"({"t":"localhost","delay":"soon"})",
                   [](bool valid, const Node &n) {
                       ASSERT_TRUE(valid);
                       EXPECT_EQ(n.serverDelayMs, 0);
                       // An answer without a node_tree leaves the known version untouched.
                       EXPECT_EQ(n.version, "old");
                   }},
        AnswerCase{"AnotherHost", R"({"t":"other.example","tls_mode":"1"})",
                   [](bool valid, const Node &n) {
                       EXPECT_FALSE(valid);
                       // The answer is checked against the node's host before anything is taken
                       // from it, so its tls_mode must not have reached the node.
                       EXPECT_FALSE(n.tlsMode.has_value());
                   }},
        AnswerCase{"NotAnObject", R"(["localhost"])", [](bool valid, const Node &) { EXPECT_FALSE(valid); }}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// Fake nodes under the test's own certificate authority, which the app trusts for the test.
class NodeTestTest : public NodesFixture {
protected:
    void SetUp() override
    {
        NodesFixture::SetUp();
        trustPem(authority.caCertificatePem());
        // Short enough that the stalling server ends in a time-out quickly, and well below the 20
        // s that runTask allows, so the app's own deadline is the one that fires.
        app::setNodeTestDeadline(1500ms);
        store = std::make_unique<app::NodesStore>(tunnel.dependencies());
    }

    void TearDown() override
    {
        store.reset();
        // The deadline is not a member of the fixture and would outlive it, so it is cleared here
        // for the tests that follow.
        app::setNodeTestDeadline(std::nullopt);
        NodesFixture::TearDown();
    }

    // The address and the name are separate: both addresses point at the local server whatever the
    // host says, so a test can reach the server under a name that its certificate does not cover.
    std::shared_ptr<Node> nodeOn(const fake::FakeNodeServer &server, const char *host = "localhost")
    {
        auto node = std::make_shared<Node>();
        node->id = QStringLiteral("n1");
        node->name = QStringLiteral("Test node");
        node->host = QString::fromUtf8(host);
        node->ip = node->statusIp = QStringLiteral("127.0.0.1");
        node->port = QString::number(server.port());
        return node;
    }

    // The error pointer may be null; it is written only when the test reports a failure, so the
    // caller's string stays as it was on success.
    bool test(const std::shared_ptr<Node> &node, QString *error = nullptr)
    {
        return runTask(app::testNode(*store, node, {}, [error](const QString &e) {
            if (error)
                *error = e;
        }, true), 20s);
    }

    fake::TestCertificateAuthority authority;
    // Declared ahead of the store that is built from its dependencies: members are destroyed in
    // reverse order, so the tunnel outlives the store.
    FakeNodeTunnel tunnel;
    std::unique_ptr<app::NodesStore> store;
};

TEST_F(NodeTestTest, AnAnswerForTheHostUpdatesTheNode)
{
    fake::FakeNodeServer server(authority, NodeBehaviour::Answer);
    server.setState(fake::Json::object({{"tls_mode", fake::Json::string("33")}, {"delay", fake::Json::string("40")}}));
    ASSERT_GT(server.start(), 0);
    auto node = nodeOn(server);
    Node tested;
    ASSERT_TRUE(runTask(app::testNode(*store, node, [&](const Node &n) { tested = n; }, {}, true), 20s));
    EXPECT_EQ(tested.tlsMode, "33");
    EXPECT_EQ(node->serverDelayMs, 40);
    // Only the presence of the latency is checked, since its value depends on the machine's speed.
    EXPECT_TRUE(node->latencyMs.has_value());
    EXPECT_FALSE(node->testError.has_value());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front(), "GET /system/state?t=localhost HTTP/1.1");
}

struct FailureCase {
    const char *name;
    NodeBehaviour behaviour;
    const char *host;
    const char *error;  // a part of the error text
};

class NodeTestFailureTest : public NodeTestTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(NodeTestFailureTest, FailsWithTheReason)
{
    const FailureCase &c = GetParam();
    fake::FakeNodeServer server(authority, c.behaviour);
    ASSERT_GT(server.start(), 0);
    auto node = nodeOn(server, c.host);
    QString error;
    EXPECT_FALSE(test(node, &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
    // The node keeps the same text that the callback received.
    EXPECT_EQ(node->testError, error);
}

// A wrong, missing or cut-off reply gives the same general text; a time-out and a certificate
// mismatch keep texts of their own.
INSTANTIATE_TEST_SUITE_P(
    Servers, NodeTestFailureTest,
    ::testing::Values(FailureCase{"AnswerForAnotherHost", NodeBehaviour::OtherHost, "localhost", "server down"},
                      FailureCase{"ClosesWithoutReply", NodeBehaviour::CloseEarly, "localhost", "server down"},
                      FailureCase{"HeadersOnly", NodeBehaviour::HeadersOnly, "localhost", "server down"},
                      FailureCase{"Stalls", NodeBehaviour::Stall, "localhost", "timed out"},
                      // The certificate names localhost and 127.0.0.1 only.
                      FailureCase{"CertificateForAnotherName", NodeBehaviour::Answer, "node.example", "host"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(NodeTestTest, AChunkedAnswerIsRead)
{
    fake::FakeNodeServer server(authority, NodeBehaviour::AnswerChunked);
    server.setState(fake::Json::object({{"dns_protocol", fake::Json::string("dot")}}));
    ASSERT_GT(server.start(), 0);
    auto node = nodeOn(server);
    ASSERT_TRUE(test(node));
    EXPECT_EQ(node->dnsProtocol, "dot");
}

TEST_F(NodeTestTest, ANewerTestOfTheSameNodeSupersedesTheOlder)
{
    fake::FakeNodeServer server(authority, NodeBehaviour::Answer);
    // Holds the first answer back long enough for the second test to start, yet stays below the
    // 1500 ms deadline, so neither test times out.
    server.setAnswerDelay(400ms);
    ASSERT_GT(server.start(), 0);
    auto first = nodeOn(server);
    // A separate object with equal values: the newer test has to recognise the node by its
    // contents, not by the shared pointer.
    auto second = std::make_shared<Node>(*first);
    QString error;
    auto older = app::testNode(*store, first, {}, [&](const QString &e) { error = e; }, false);
    // The older test must already be connected when the newer one starts. The wait works because
    // the task runs from the call on, before it is handed to runTask.
    ASSERT_TRUE(spinUntil([&] { return server.connections() == 1; }));
    auto newer = app::testNode(*store, second, {}, {}, false);
    EXPECT_FALSE(runTask(std::move(older), 20s));
    EXPECT_EQ(error, "Speed test cancelled");
    EXPECT_TRUE(runTask(std::move(newer), 20s));
}

TEST_F(NodeTestTest, WhileTunnelledTheStatusAddressIsTriedFirstThenTheNodesAddress)
{
    fake::FakeNodeServer server(authority, NodeBehaviour::Answer);
    ASSERT_GT(server.start(), 0);
    auto node = nodeOn(server);
    node->statusIp = QStringLiteral("127.0.0.2");  // nothing listens there on this port
    tunnel.tunnelUp = true;
    EXPECT_TRUE(test(node));
    // The single request came through the second address, since the first has no listener; success
    // alone would not show that just one was sent.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(tunnel.pushes.empty());
}

TEST_F(NodeTestTest, AHostThatIsNotANameIsNeverSent)
{
    fake::FakeNodeServer server(authority, NodeBehaviour::Answer);
    ASSERT_GT(server.start(), 0);
    auto node = nodeOn(server, "localhost\r\nX-Injected: 1");
    QString error;
    EXPECT_FALSE(test(node, &error));
    // No connection at all means that the host is refused before the network is touched, not after
    // a failed handshake.
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(error, "invalid node host");
}

TEST_F(NodeTestTest, ThePublicAddressValuesGoIntoTheQuery)
{
    fake::FakeNodeServer server(authority, NodeBehaviour::Answer);
    ASSERT_GT(server.start(), 0);
    app::setNodeTestAsker([] { return app::NodeTestAsker{"203.0.113.9", "Acme Net", "acme", "JP"}; });
    auto node = nodeOn(server);
    EXPECT_TRUE(test(node));
    // Reset before the next assertion: a failing ASSERT leaves the test at once and would keep
    // these values in place for later tests.
    app::setNodeTestAsker({});
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front(),
              "GET /system/state?t=localhost&ip=203.0.113.9&isp=Acme%20Net&isp_keyword=acme&country=JP HTTP/1.1");
}

}  // namespace
}  // namespace mirrow::test
