// The split rules the host receives: one expression for host names and a list of address ranges, built from
// the user's rules of the routing mode and the service's rule texts.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "vpn/routing/split_rules.h"
#include "vpn/routing/stored_split_rules.h"

namespace mirrow::test {
namespace {

using app::SplitRuleInputs;

// Checks how the user's rules and the service's texts turn into what the host receives. Table rows
// feed computeSplitRules and compare the expression and the address ranges as exact strings; a
// further test compiles the expression and tries host names on it, which shows that the strings
// also behave as meant. The helpers that recognise addresses and decode stored rules are tested on
// their own, since bad input has to be dropped there without losing its valid neighbours.
QJsonArray rulesOf(const char *json) { return QJsonDocument::fromJson(json).array(); }

// The service texts are optionals so that a row can leave one out, which makes the next source
// count: without splitTunnelRules the fixed kind sends the included expression, and without that
// an empty one.
struct RulesCase {
    const char *name;
    const char *modeKey;
    const char *filter;
    bool dynamic;
    const char *rules;  // the user's rules list as JSON
    std::optional<QString> serviceIncluded;
    std::optional<QString> serviceExcluded;
    std::optional<QString> serviceRanges;
    std::optional<QString> splitTunnelRules;
    std::optional<QString> expectedRules;  // none: the last rules text stays
    const char *expectedRanges;
};

// The included filter joins the escaped aliases with bars, and the default rule adds the service's
// expression as a second group. The excluded filter puts the patterns in a negative look-ahead, so
// a host matches only when none of them does. With no pattern left, the group holds -^-^-, which
// cannot match because no line starts right after a hyphen; an empty group would match every host
// instead.
const RulesCase kRulesCases[] = {
    {"only the default rule and no service expression matches nothing", "split_proxy_domain_included",
     "domain_included", true, R"([{"name":"default"}])", {}, {}, {}, {}, "(?:-^-^-)", ""},
    {"the default rule adds the service expression and ranges", "split_proxy_domain_included", "domain_included",
     true, R"([{"name":"Default"},{"name":"mine","aliasURL":["a.io"]}])", "srv\\.net", {}, "9.9.9.9 8.8.0.0/16",
     {}, "((?:.*a\\.io.*))|(srv\\.net)", "9.9.9.9/32,8.8.0.0/16"},
    {"excluded wildcard rule without the default rule", "split_proxy_domain_excluded", "domain_excluded", true,
     R"([{"name":"d","aliasURL":["example.com"],"matchType":"wildcard"}])", {}, "ignored", "1.1.1.1", {},
     "^(?!.*(?:(?:^|.*\\.)example\\.com$)).*$", ""},
    {"excluded with the default rule puts the service expression after the look-ahead",
     "split_net_ext_domain_excluded", "domain_excluded", true, R"([{"name":"default"},{"aliasURL":["a"]}])", {},
     "x\\.com", {}, {}, "^(?!.*(?:.*a.*))(x\\.com).*$", ""},
    {"match types frame the literal", "split_tun_domain_included", "domain_included", true,
     R"([{"aliasURL":["a.b"],"matchType":"equals"},{"aliasURL":["s"],"matchType":"startswith"},
         {"aliasURL":["e"],"matchType":"endswith"},{"aliasURL":["c"],"matchType":"fuzzy"},{"aliasURL":["n"]}])",
     {}, {}, {}, {}, "(?:^a\\.b$|^s.*|.*e$|.*c.*|.*n.*)", ""},
    {"a typed expression reaches the host as a literal", "split_tun_domain_included", "domain_included", true,
     R"([{"aliasURL":["a+b(c)|*.x"]}])", {}, {}, {}, {}, "(?:.*a\\+b\\(c\\)\\|\\*\\.x.*)", ""},
    {"an empty alias is skipped instead of matching every host", "split_tun_domain_included", "domain_included",
     true, R"([{"aliasURL":["   ",""]},{"aliasURL":[" b.io "]}])", {}, {}, {}, {}, "(?:.*b\\.io.*)", ""},
    {"addresses become ranges in the included filter, once each", "split_tun_domain_included", "domain_included",
     true, R"([{"name":"default"},{"aliasURL":["1.2.3.4","::1","10.0.0.0/8","1.2.3.4"]}])", {}, {},
     "1.2.3.4,5.5.5.5", {}, "(?:-^-^-)", "1.2.3.4/32,::1/128,10.0.0.0/8,5.5.5.5/32"},
    {"a prefix too long for its family is a host-name pattern", "split_tun_domain_included", "domain_included",
     true, R"([{"aliasURL":["10.0.0.0/33"]}])", {}, {}, {}, {}, "(?:.*10\\.0\\.0\\.0\\/33.*)", ""},
    {"addresses are dropped in the excluded filter", "split_tun_domain_excluded", "domain_excluded", true,
     R"([{"aliasURL":["1.2.3.4"]}])", {}, {}, {}, {}, "^(?!.*(?:-^-^-)).*$", ""},
    {"the older stored form of plain texts holds no rules", "split_tun_domain_included", "domain_included", true,
     R"(["a.io","b.io"])", {}, {}, {}, {}, "(?:-^-^-)", ""},
    {"the fixed kind sends the service's split-tunnel rules", "split_proxy_domain_included", "domain_included",
     false, R"([{"aliasURL":["ignored.io"]}])", "inc", {}, " 1.1.1.1, 2.2.2.0/24|::1  bad ", "tunnel-rules",
     "tunnel-rules", "1.1.1.1/32,2.2.2.0/24,::1/128"},
    {"the fixed kind falls back to the included expression", "split_proxy_domain_included", "domain_included",
     false, "[]", "inc", {}, {}, {}, "inc", ""},
    {"the fixed kind without any service text sends an empty expression", "split_proxy_domain_included",
     "domain_included", false, "[]", {}, {}, {}, {}, "", ""},
    {"a mode without domain rules keeps the last expression", "global_proxy", "", true, R"([{"aliasURL":["a"]}])",
     "inc", {}, "1.1.1.1", {}, std::nullopt, ""},
};

TEST(SplitRules, TextsFollowTheModeTheRulesAndTheServiceTexts)
{
    for (const RulesCase &c : kRulesCases) {
        SplitRuleInputs inputs;
        inputs.modeKey = QString::fromLatin1(c.modeKey);
        inputs.filter = QString::fromLatin1(c.filter);
        inputs.dynamic = c.dynamic;
        inputs.rules = rulesOf(c.rules);
        inputs.includedRules = c.serviceIncluded;
        inputs.excludedRules = c.serviceExcluded;
        inputs.cidrIncludedRules = c.serviceRanges;
        inputs.splitTunnelRules = c.splitTunnelRules;
        const app::SplitRuleTexts texts = app::computeSplitRules(inputs);
        // Compared as optionals, because no text at all, as in the global_proxy row, differs from
        // an empty text that is to be sent.
        EXPECT_EQ(texts.rules, c.expectedRules) << c.name << ": " << texts.rules.value_or("<none>").toStdString();
        EXPECT_EQ(texts.cidrRules, QString::fromLatin1(c.expectedRanges)) << c.name;
    }
}

TEST(SplitRules, TheExpressionsMatchTheHostsTheRulesName)
{
    // The dynamic flag keeps its default here. The expectations below need the dynamic kind, since
    // the fixed one ignores the user's rules.
    SplitRuleInputs inputs;
    inputs.modeKey = QStringLiteral("split_tun_domain_excluded");
    inputs.filter = QStringLiteral("domain_excluded");
    inputs.rules = rulesOf(R"([{"aliasURL":["example.com"],"matchType":"wildcard"}])");
    // Dereferencing relies on a mode with domain rules; for other modes the expression may be
    // absent.
    const QRegularExpression excluded(*app::computeSplitRules(inputs).rules);
    ASSERT_TRUE(excluded.isValid());
    // The excluded expression matches what goes through the tunnel: everything but the rule's hosts.
    EXPECT_FALSE(excluded.match(QStringLiteral("example.com")).hasMatch());
    EXPECT_FALSE(excluded.match(QStringLiteral("www.example.com")).hasMatch());
    EXPECT_TRUE(excluded.match(QStringLiteral("badexample.com")).hasMatch());
    EXPECT_TRUE(excluded.match(QStringLiteral("exampleXcom")).hasMatch());

    inputs.modeKey = QStringLiteral("split_tun_domain_included");
    inputs.filter = QStringLiteral("domain_included");
    // The alias is empty and there is no service text for the default rule to add, so nothing may
    // match. A pattern made from the empty alias would be .*.* and take in every host.
    inputs.rules = rulesOf(R"([{"name":"default"},{"aliasURL":[""]}])");
    const QRegularExpression included(*app::computeSplitRules(inputs).rules);
    ASSERT_TRUE(included.isValid());
    EXPECT_FALSE(included.match(QStringLiteral("any.host")).hasMatch()) << included.pattern().toStdString();
}

TEST(SplitRules, AddressesAndRangesAreRecognisedAndWrittenAsRanges)
{
    // The longest prefix depends on the family, 32 for IPv4 and 128 for IPv6, and a bare address
    // is given that length. Blanks around the text are ignored, while a scope such as %eth0, a
    // missing prefix or a negative one makes it no range. The last field is null where there is
    // nothing to convert.
    const struct {
        const char *text;
        bool isRange;
        const char *cidr;
    } cases[] = {
        {"1.2.3.4", true, "1.2.3.4/32"},
        {" 1.2.3.4 ", true, "1.2.3.4/32"},
        {"10.0.0.0/8", true, "10.0.0.0/8"},
        {"1.2.3.4/0", true, "1.2.3.4/0"},
        {"1.2.3.4/32", true, "1.2.3.4/32"},
        {"1.2.3.4/33", false, nullptr},
        {"1.2.3.4/", false, nullptr},
        {"1.2.3.4/x", false, nullptr},
        {"1.2.3.4/-1", false, nullptr},
        {"1.2.3", false, nullptr},
        {"256.1.1.1", false, nullptr},
        {"::1", true, "::1/128"},
        {"2001:db8::/32", true, "2001:db8::/32"},
        {"2001:db8::/128", true, "2001:db8::/128"},
        {"2001:db8::/129", false, nullptr},
        {"fe80::1%eth0", false, nullptr},
        {"example.com", false, nullptr},
        {"", false, nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(app::isIpOrCidr(QString::fromLatin1(c.text)), c.isRange) << c.text;
        if (c.cidr)
            EXPECT_EQ(app::toCidr(QString::fromLatin1(c.text)), QString::fromLatin1(c.cidr)) << c.text;
    }
    // Commas, bars, blanks and tabs separate the entries, also several in a row. The word nope and
    // the prefix 40 are dropped without ending the list, so three of the five entries remain.
    EXPECT_EQ(app::cidrIncludedRules(QStringLiteral("1.1.1.1,,| 2.2.2.0/24\t::2 nope 3.3.3.3/40")),
              (QStringList{"1.1.1.1/32", "2.2.2.0/24", "::2/128"}));
}

TEST(SplitRules, StoredRulesKeepListsOfRulesOrOfTexts)
{
    // A value is kept when it is a list of rules or of texts, even an empty list. In the first row
    // the number 1 next to a text becomes the text "1" and the plain text under c is dropped. A
    // list of numbers alone, or one that mixes rules and texts, is dropped whole.
    const struct {
        const char *stored;
        const char *expected;
    } cases[] = {
        {R"({"a":[{"name":"default"}],"b":["x",1],"c":"text","d":[]})",
         R"({"a":[{"name":"default"}],"b":["x","1"],"d":[]})"},
        {R"({"a":[1,2]})", "{}"},
        {R"({"a":[{"name":"x"},"y"]})", "{}"},
        {"not json", "{}"},
        {"[]", "{}"},
    };
    for (const auto &c : cases) {
        const QJsonObject decoded = app::decodeSplitRouteRules(QString::fromLatin1(c.stored));
        // Compared as JSON objects, so key order and spacing do not count.
        EXPECT_EQ(decoded, QJsonDocument::fromJson(c.expected).object()) << c.stored;
    }
    const QJsonObject defaults = app::defaultSplitRouteRules();
    EXPECT_EQ(defaults.size(), 6);
    for (const QString &key : defaults.keys())
    {
        // The default rule is what lets the service's expression in, so a mode the user has not
        // touched follows the service.
        const QJsonArray onlyDefault{QJsonObject{{"name", "default"}}};
        EXPECT_EQ(defaults.value(key).toArray(), onlyDefault) << key.toStdString();
    }
}

}  // namespace
}  // namespace mirrow::test
