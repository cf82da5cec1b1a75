// The node record: how the service's maps are read, written back and compared.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "vpn/nodes/node.h"

namespace mirrow::test {
namespace {

using app::Node;
using app::nodeFromJson;
using app::nodeToJson;

// JSON text is turned into a Node by nodeFromJson, and the tests look either at the fields or at
// what nodeToJson writes from them. One test takes a full record through both directions, a table
// pins how single values are read, and the last test covers which fields make two records the same
// node. This helper gives an empty object for text that does not parse, so a typing mistake in a
// test's JSON shows up as missing fields and not as a parse error.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

TEST(NodeJson, WritingAndReadingBackKeepsEveryField)
{
    // Text and numbers are mixed on purpose: id and port arrive as numbers but are kept as text,
    // while max_online and ipv6_enable arrive as text and are kept as a number and a flag.
    const Node node = nodeFromJson(json(R"({
        "type": "vip", "id": 7, "name": "Tokyo 7", "host": "jp7.node.test", "ip": "192.0.2.7",
        "status_ip": "10.0.0.7", "port": 8443, "region": "jp_tokyo", "provider": "Acme", "max_online": "120",
        "tls_mode": "31", "version": "2.1", "core_versions": {"a": "1.0", "b": 2}, "dns_protocol": "doh",
        "linkup_limit": "10", "linkdown_limit": "50", "ipv6_enable": "true", "disable": false,
        "status": "online", "isp": "acme,beta"})"));
    const QJsonObject written = nodeToJson(node);
    const Node back = nodeFromJson(written);
    // Comparing the two written objects covers all written fields at once, but a value lost in the
    // very first read would be missing from both. The checks on single fields below close that
    // gap.
    EXPECT_EQ(nodeToJson(back), written);
    EXPECT_EQ(back.id, "7");
    EXPECT_EQ(back.port, "8443");
    EXPECT_EQ(back.statusIp, "10.0.0.7");
    EXPECT_EQ(back.maxOnline, 120);
    EXPECT_TRUE(back.ipv6Enable);
    EXPECT_FALSE(back.disable);
    EXPECT_EQ(back.coreVersions, (QMap<QString, QString>{{"a", "1.0"}, {"b", "2"}}));
    EXPECT_EQ(back.isp, (QStringList{"acme", "beta"}));
    EXPECT_EQ(written.value("type").toString(), "vip");
    // Writing normalises the form: the text \"120\" comes back as a JSON number and the text
    // \"true\" as a JSON boolean.
    EXPECT_TRUE(written.value("max_online").isDouble());
    EXPECT_TRUE(written.value("ipv6_enable").isBool());
    EXPECT_TRUE(written.value("disable").isBool());
}

TEST(NodeJson, TestStateIsNeverWritten)
{
    Node node = nodeFromJson(json(R"({"type": "free", "region": "jp"})"));
    node.latencyMs = 12;
    node.testError = QStringLiteral("server down");
    node.testStartedAt = 99;
    const QJsonObject written = nodeToJson(node);
    // The last two keys belong to values this test leaves unset, so it also shows that defaults
    // are not written out.
    for (const char *key : {"latencyMs", "testError", "testStartedAt", "serverDelayMs", "ispPenaltyMs"})
        EXPECT_FALSE(written.contains(QLatin1String(key))) << key;
}

struct ReadingCase {
    const char *name;
    const char *json;
    // Each row inspects different fields, so it brings its own check instead of an expected value.
    std::function<void(const Node &)> check;
};

class NodeReadingTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(NodeReadingTest, FollowsTheServicesForms)
{
    GetParam().check(nodeFromJson(json(GetParam().json)));
}

// For flags, true and the text \"true\" count as set, while \"yes\" and \"1\" do not. The status
// matters when disable is absent: offline then means disabled.
INSTANTIATE_TEST_SUITE_P(
    Rules, NodeReadingTest,
    ::testing::Values(
        ReadingCase{"ModeWinsOverType", R"({"mode": "svip", "type": "free"})",
                    [](const Node &n) { EXPECT_EQ(n.type, "svip"); }},
        ReadingCase{"NoTypeNorMode", R"({"id": "1"})", [](const Node &n) { EXPECT_FALSE(n.type.has_value()); }},
        ReadingCase{"EmptyStatusIpTakesIp", R"({"ip": "192.0.2.1", "status_ip": ""})",
                    [](const Node &n) { EXPECT_EQ(n.statusIp, "192.0.2.1"); }},
        ReadingCase{"IspTrimmedWithoutEmptyParts", R"({"isp": " acme , , beta "})",
                    [](const Node &n) {
                        // Splitting at the commas gives \" acme \", a blank part and \" beta \";
                        // trimming leaves two names and the blank one is dropped. Writing joins
                        // them again without spaces.
                        EXPECT_EQ(n.isp, (QStringList{"acme", "beta"}));
                        EXPECT_EQ(nodeToJson(n).value("isp").toString(), "acme,beta");
                    }},
        ReadingCase{"FractionalMaxOnlineTruncated", R"({"max_online": "12.9"})",
                    [](const Node &n) { EXPECT_EQ(n.maxOnline, 12); }},
        ReadingCase{"NonNumericMaxOnlineIsZero", R"({"max_online": "many"})",
                    [](const Node &n) { EXPECT_EQ(n.maxOnline, 0); }},
        ReadingCase{"OfflineWithoutDisableIsDisabled", R"({"status": "offline"})",
                    [](const Node &n) { EXPECT_TRUE(n.disable); }},
        ReadingCase{"DisableAsText", R"({"disable": "true"})", [](const Node &n) { EXPECT_TRUE(n.disable); }},
        ReadingCase{"DisableOtherText", R"({"disable": "yes"})", [](const Node &n) { EXPECT_FALSE(n.disable); }},
        ReadingCase{"Ipv6OnlyForTrue", R"({"ipv6_enable": "1"})", [](const Node &n) { EXPECT_FALSE(n.ipv6Enable); }},
        ReadingCase{"Ipv6AsFlag", R"({"ipv6_enable": true})", [](const Node &n) { EXPECT_TRUE(n.ipv6Enable); }},
        ReadingCase{"CoreVersionsOnlyFromAnObject", R"({"core_versions": "1.0"})",
                    [](const Node &n) { EXPECT_FALSE(n.coreVersions.has_value()); }},
        ReadingCase{"NumbersAsDecimalText", R"({"id": 12, "port": 443, "linkup_limit": 2.5})",
                    [](const Node &n) {
                        // A whole number must not gain a decimal part on its way to text: 12
                        // becomes \"12\", while 2.5 keeps its fraction.
                        EXPECT_EQ(n.id, "12");
                        EXPECT_EQ(n.port, "443");
                        EXPECT_EQ(n.linkupLimit, "2.5");
                    }},
        ReadingCase{"CountryCodeIsTheRegionsFirstPart", R"({"region": "us_dallas_2"})",
                    [](const Node &n) { EXPECT_EQ(n.countryCode(), "us"); }}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(SameNode, ComparesIdHostIpAndPortOnly)
{
    const Node a = nodeFromJson(json(R"({"id": "1", "host": "h", "ip": "192.0.2.1", "port": "443", "name": "A"})"));
    Node b = a;
    b.name = QStringLiteral("B");
    b.tlsMode = QStringLiteral("31");
    EXPECT_TRUE(app::sameNode(a, b));
    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // so without it the braced list would have no common element type and would not compile.
    for (auto change : {+[](Node &n) { n.id = "2"; }, +[](Node &n) { n.host = "g"; },
                        +[](Node &n) { n.ip = "192.0.2.9"; }, +[](Node &n) { n.port = "8443"; }}) {
        // A fresh copy for each change means that one differing field alone must be enough to tell
        // the nodes apart.
        Node c = a;
        change(c);
        EXPECT_FALSE(app::sameNode(a, c));
    }
}

}  // namespace
}  // namespace mirrow::test
