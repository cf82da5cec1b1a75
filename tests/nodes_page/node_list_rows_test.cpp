// How the node list orders, groups, masks and describes regions and nodes, from plain store data.
#include <gtest/gtest.h>

#include <random>

#include "support/case_names.h"
#include "ui/nodes/node_list_rows.h"

namespace mirrow::test {
namespace {

using app::Node;
using app::NodeListRow;
using app::NodeRowKind;

// Feeds small in-memory sets of regions and nodes to the node list's functions and compares the
// rows and texts that come back. The first tests take the steps one at a time: sorting regions by
// weight, grouping them by country, and numbering the groups for masked names. The NodeRows tests
// then build whole lists from one shared input, changing a single aspect such as admin, masking or
// selection. The last ones cover the detail lines and the title of a single node. Nodes made here
// have type "free", the type the shared input asks for.
Node node(const QString &id, const QString &region, const QString &name = {})
{
    Node n;
    n.id = id;
    n.region = region;
    n.type = QStringLiteral("free");
    if (!name.isEmpty())
        n.name = name;
    return n;
}

struct SortCase {
    const char *name;
    QStringList regions;
    // A region without an entry here is weightless, which is not the same as having weight 0.
    QHash<QString, int> weights;
    QStringList expected;
};

class RegionSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(RegionSort, OrdersByWeightThenLowerCaseKey)
{
    const SortCase &c = GetParam();
    EXPECT_EQ(app::sortRegionsByWeight(c.regions, c.weights), c.expected);
}

// The "zero" case tells a weight of 0 from no weight: a lookup that fell back to 0 would make the
// two tie and put "none" first by key. The mixed-case keys catch a plain comparison, which sorts
// capitals first and would put "Jp_b" before "jp_A".
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionSort,
    ::testing::Values(
        SortCase{"lighter_first", {"a", "b"}, {{"a", 5}, {"b", 1}}, {"b", "a"}},
        SortCase{"weightless_after_weighted", {"c", "a", "b"}, {{"a", 5}, {"b", 1}}, {"b", "a", "c"}},
        SortCase{"equal_weights_by_lower_case_key", {"Jp_b", "jp_A", "us"}, {{"Jp_b", 2}, {"jp_A", 2}, {"us", 2}},
                 {"jp_A", "Jp_b", "us"}},
        SortCase{"weightless_by_lower_case_key", {"Zz", "ab", "Mm"}, {}, {"ab", "Mm", "Zz"}},
        SortCase{"zero_is_a_weight", {"none", "zero"}, {{"zero", 0}}, {"zero", "none"}}),
    testsupport::ByName{});

// A sort whose comparator is not a strict weak order may give any order (or worse); many weightless regions
// in every starting order must come out the same.
TEST(RegionSortOrder, WeightlessRegionsGiveOneOrderWhateverTheInput)
{
    QStringList regions;
    for (int i = 0; i < 40; ++i)
        regions.append(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')));
    // The two weighted regions are in the reverse of their key order, so r17 with 0 must come
    // before r05 with 1, and both before the 38 weightless ones.
    const QHash<QString, int> weights{{"r05", 1}, {"r17", 0}};
    const QStringList first = app::sortRegionsByWeight(regions, weights);
    EXPECT_EQ(first.mid(0, 2), (QStringList{"r17", "r05"}));
    // The fixed seed repeats the same shuffles on each run, so a failure can be reproduced.
    std::mt19937 shuffle(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(regions.begin(), regions.end(), shuffle);
        EXPECT_EQ(app::sortRegionsByWeight(regions, weights), first);
    }
}

TEST(RegionGroups, CountriesKeepTheOrderOfTheirFirstRegion)
{
    // The country is the part before the underscore, compared without case, so "US_west" joins
    // "us" but keeps its own spelling. "jp_osaka" joins the earlier "jp" group although "us"
    // stands between them.
    const QList<app::CountryRegions> countries = app::groupRegionsByCountry({"us", "jp_tokyo", "US_west", "jp_osaka"});
    ASSERT_EQ(countries.size(), 2);
    EXPECT_EQ(countries[0].country, "us");
    EXPECT_EQ(countries[0].regions, (QStringList{"us", "US_west"}));
    EXPECT_EQ(countries[1].country, "jp");
    EXPECT_EQ(countries[1].regions, (QStringList{"jp_tokyo", "jp_osaka"}));
}

TEST(MaskedNames, CountryThatIsItsOwnFirstRegionSharesItsNumber)
{
    // Countries and regions share one map, so "us", being both, can hold only one number. It keeps
    // the country's plain "2", yet still counts as the first region, which is why "us_west" gets
    // "2 - 2" and not "2 - 1".
    const auto names = app::maskedRegionNames(app::groupRegionsByCountry({"jp_tokyo", "us", "us_west"}));
    EXPECT_EQ(names.value("jp"), "1");
    EXPECT_EQ(names.value("jp_tokyo"), "1 - 1");
    EXPECT_EQ(names.value("us"), "2");
    EXPECT_FALSE(names.value("us").contains(" - "));
    EXPECT_EQ(names.value("us_west"), "2 - 2");
}

class NodeRows : public ::testing::Test {
protected:
    // Each call returns a fresh input that a test may change freely. The weights put the United
    // States first, then Tokyo and Osaka. Singapore has an enabled entry with no nodes plus a
    // disabled node, and Germany has only a disabled node. Osaka has no name of its own, so its
    // title has to come from its country.
    app::NodeListInput input()
    {
        app::NodeListInput in;
        in.type = QStringLiteral("free");
        in.enabled = {{"jp_tokyo", {node("1", "jp_tokyo")}},
                      {"jp_osaka", {node("2", "jp_osaka")}},
                      {"us", {node("3", "us")}},
                      {"sg", {}}};
        Node offline = node("9", "de");
        offline.disable = true;
        Node off = node("8", "sg");
        off.disable = true;
        in.disabled = {{"de", {offline}}, {"sg", {off}}};
        in.weights = {{"us", 1}, {"jp_tokyo", 2}, {"jp_osaka", 3}};
        in.regionNames = {{"jp", "Japan"}, {"jp_tokyo", "Tokyo"}, {"us", "United States"}};
        // Answers for "de" alone, so the titles the tests expect for Japan and the United States
        // can only come from regionNames.
        in.translation = [](const QString &key) -> std::optional<QString> {
            if (key == "de")
                return QStringLiteral("Germany (translated)");
            return std::nullopt;
        };
        in.maskedTitle = [](const QString &index) { return QStringLiteral("Line ") + index; };
        return in;
    }
    // Reads one level only; the children of a group need a call of their own.
    static QStringList titles(const QList<NodeListRow> &rows)
    {
        QStringList out;
        for (const NodeListRow &row : rows)
            out.append(row.title);
        return out;
    }
};

TEST_F(NodeRows, SingleRegionIsARowSeveralAreAGroupAndEmptyCountriesAreLeftOut)
{
    const app::NodeListBuild built = app::buildNodeListRows(input());
    // Of the three countries with enabled entries, Singapore has no node to offer and drops out,
    // which leaves two rows.
    ASSERT_EQ(built.rows.size(), 2);
    EXPECT_EQ(built.rows[0].kind, NodeRowKind::Region);
    EXPECT_EQ(built.rows[0].title, "United States");
    EXPECT_EQ(built.rows[1].kind, NodeRowKind::CountryGroup);
    EXPECT_EQ(built.rows[1].title, "Japan");
    // The service's name of a region's country comes before a translation of the region.
    EXPECT_EQ(titles(built.rows[1].children), (QStringList{"Tokyo", "Japan"}));
    EXPECT_TRUE(built.maskedNames.isEmpty());
}

TEST_F(NodeRows, AdminsGetEveryCountryAfterADividerWithEveryNode)
{
    app::NodeListInput in = input();
    in.admin = true;
    const app::NodeListBuild built = app::buildNodeListRows(in);
    // Two rows as users see them, one divider, then four countries: the United States, Japan,
    // Germany and Singapore. The last two have no weight and follow by key.
    ASSERT_EQ(built.rows.size(), 2 + 1 + 4);
    EXPECT_EQ(built.rows[2].kind, NodeRowKind::Divider);
    // Index 4 is the second country after the divider at 2. With two regions it nests a group for
    // each, while Singapore with one region holds its node directly.
    const NodeListRow &japan = built.rows[4];
    EXPECT_EQ(japan.kind, NodeRowKind::AdminGroup);
    ASSERT_EQ(japan.children.size(), 2);
    EXPECT_EQ(japan.children[0].kind, NodeRowKind::AdminGroup);
    EXPECT_EQ(japan.children[0].title, "Tokyo");
    // Singapore has only a disabled node: absent for users, listed for admins with its node.
    const NodeListRow &singapore = built.rows[6];
    EXPECT_EQ(singapore.country, "sg");
    ASSERT_EQ(singapore.children.size(), 1);
    EXPECT_EQ(singapore.children[0].kind, NodeRowKind::Node);
    EXPECT_TRUE(singapore.children[0].disabledNode);
    EXPECT_EQ(singapore.children[0].details().first().text, "Disabled");
}

TEST_F(NodeRows, MaskingNumbersCountriesAndRegions)
{
    app::NodeListInput in = input();
    in.masking = true;
    const app::NodeListBuild built = app::buildNodeListRows(in);
    // Numbers follow the sorted order, not the order of the input: the United States has the
    // lowest weight and becomes 1. Its single region shows the country's number without a second
    // part.
    EXPECT_EQ(built.rows[0].title, "Line 1");
    EXPECT_EQ(built.rows[1].title, "Line 2");
    EXPECT_EQ(titles(built.rows[1].children), (QStringList{"Line 2 - 1", "Line 2 - 2"}));
    EXPECT_EQ(built.maskedNames.value("jp_osaka"), "2 - 2");
}

TEST_F(NodeRows, SelectionHighlightsItsRowAndOpensItsGroup)
{
    app::NodeListInput in = input();
    in.admin = true;
    // Osaka is the second region of Japan, so the selection must show up at child 1 of row 1, and
    // again behind the divider at child 1 of row 4.
    in.selection = app::NodeSelection{"free", "jp_osaka", node("2", "jp_osaka")};
    const app::NodeListBuild built = app::buildNodeListRows(in);
    EXPECT_FALSE(built.rows[0].selected);
    EXPECT_TRUE(built.rows[1].expanded);
    EXPECT_FALSE(built.rows[1].children[0].selected);
    EXPECT_TRUE(built.rows[1].children[1].selected);
    const NodeListRow &adminJapan = built.rows[4];
    EXPECT_TRUE(adminJapan.expanded);
    EXPECT_FALSE(adminJapan.children[0].expanded);
    EXPECT_TRUE(adminJapan.children[1].expanded);
    // The user part marks the region row as selected; the admin part goes one level deeper and
    // marks the node itself.
    EXPECT_TRUE(adminJapan.children[1].children[0].selected);

    // Another type's selection opens nothing here.
    in.selection->type = "vip";
    const app::NodeListBuild other = app::buildNodeListRows(in);
    EXPECT_FALSE(other.rows[1].expanded);
    EXPECT_FALSE(other.rows[1].children[1].selected);
}

struct DetailCase {
    const char *name;
    std::function<void(Node &)> shape;
    QStringList expected;
};

class NodeDetails : public ::testing::TestWithParam<DetailCase> {};

TEST_P(NodeDetails, DescribeTheLastTest)
{
    // None of the fields that the cases set are filled here, so each expected line comes from the
    // case's own change.
    Node n = node("7", "jp_tokyo", "Tokyo 7");
    GetParam().shape(n);
    QStringList lines;
    for (const app::NodeDetailLine &line : app::nodeDetailLines(n))
        lines.append(line.text);
    EXPECT_EQ(lines, GetParam().expected);
}

// Lines appear only for what is known, in a fixed order with the test error last. A latency alone
// still prints a delay, as 0ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeDetails,
    ::testing::Values(
        DetailCase{"nothing_known", [](Node &) {}, {}},
        DetailCase{"latency_without_server_delay", [](Node &n) { n.latencyMs = 120; }, {"total: 120ms  delay: 0ms"}},
        DetailCase{"isp_penalty", [](Node &n) {
                       n.latencyMs = 80;
                       n.serverDelayMs = 30;
                       // The penalty is shown beside the total and not added to it: the total
                       // stays 80ms, not 580ms.
                       n.ispPenaltyMs = 500;
                   },
                   {"total: 80ms  delay: 30ms  mismatch: +500ms"}},
        DetailCase{"offline_with_versions", [](Node &n) {
                       // The status alone is enough for the "Disabled" line; the disable flag is
                       // not set here.
                       n.status = "offline";
                       n.isp = QStringList{"acme", "beta"};
                       n.tlsMode = "tls13";
                       n.version = "2.1";
                   },
                   {"Disabled", "isp: acme, beta", "tls: tls13  ver: 2.1"}},
        DetailCase{"one_hop_is_not_shown", [](Node &n) { n.coreVersions = QMap<QString, QString>{{"a", "1"}}; }, {}},
        DetailCase{"hops_and_error", [](Node &n) {
                       // Two entries are the least that print as hops. QMap iterates in key order,
                       // so "a" comes before "b" however they were added.
                       n.coreVersions = QMap<QString, QString>{{"a", "1"}, {"b", "2"}};
                       n.testError = "timeout";
                   },
                   {"hops: a 1, b 2", "timeout"}}),
    testsupport::ByName{});

TEST(NodeTitle, NameElseIdElseAddressWithProvider)
{
    // Fields are added from the last fallback to the first and earlier ones stay set, so each step
    // shows that the new field wins over those before it.
    Node n;
    n.ip = "127.0.0.1";
    EXPECT_EQ(app::nodeRowTitle(n), "127.0.0.1");
    n.id = "5";
    EXPECT_EQ(app::nodeRowTitle(n), "5");
    n.name = "Tokyo";
    n.provider = "Acme";
    EXPECT_EQ(app::nodeRowTitle(n), "Tokyo (Acme)");
}

}  // namespace
}  // namespace mirrow::test
