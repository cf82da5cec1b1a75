// The split-rule list as the editor changes it: what a typed text becomes, refusals, the older stored form,
// late logos, and the settings page's country-row and mode-colour rules.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "core/i18n/locale_model.h"
#include "ui/settings_page/routing_mode_page.h"
#include "ui/settings_page/settings_page.h"
#include "ui/settings_page/split_rule_list.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::test {
namespace {

// Calls free functions directly, on JSON values built in each test, and compares whole arrays or
// objects afterwards, so a stray key or a changed order fails too. rule() builds the record form
// of a rule, whose one alias is its own name, and serves both as input and as expectation. The
// list functions change the array handed to them, which is why each case starts from a list of its
// own. Expected row texts go through tr() with their translation keys, so they follow the loaded
// language.
QJsonObject rule(const char *name, const char *type = "contains")
{
    return {{"name", name}, {"aliasURL", QJsonArray{name}}, {"matchType", type}};
}

QString tr(const char *key) { return app::translate(QString::fromLatin1(key)); }

TEST(SplitRuleListTest, AddTurnsTheTypedTextIntoARuleOrRefusesIt)
{
    const struct {
        const char *typed;
        const char *type;
        const char *stored;  // null: refused with `error`
        const char *error;
    } cases[] = {
        {"", "contains", nullptr, "required_field_empty"},
        {"   \t ", "contains", nullptr, "required_field_empty"},
        {"  https://news.example.org:8443/world/today?x=1  ", "contains", "news.example.org", nullptr},
        {"example.net", "equals", "example.net", nullptr},
        {" 10.1.2.3 ", "contains", "10.1.2.3", nullptr},
        {"2001:db8::1", "contains", "2001:db8::1", nullptr},
        {"192.168.0.0/16", "wildcard", "192.168.0.0/16", nullptr},
        {"Example.COM", "contains", nullptr, "duplicate_entry_msg"},
        {"http://EXAMPLE.com/path", "contains", nullptr, "duplicate_entry_msg"},
    };
    for (const auto &c : cases) {
        // The first entry has a name and no aliases, the second is an ordinary rule. An accepted
        // text must land above both, taking the size from 2 to 3.
        QJsonArray list{QJsonObject{{"name", "default"}}, rule("example.com")};
        const QJsonArray before = list;
        const app::SplitRuleAdd added = app::addSplitRuleTo(list, QString::fromUtf8(c.typed), c.type);
        if (!c.stored) {
            EXPECT_EQ(added.errorKey, c.error) << c.typed;
            EXPECT_EQ(list, before) << c.typed << ": a refusal leaves the list alone";
            continue;
        }
        EXPECT_TRUE(added.errorKey.isEmpty()) << c.typed;
        ASSERT_EQ(list.size(), 3) << c.typed;
        EXPECT_EQ(list.at(0).toObject(), rule(c.stored, c.type)) << c.typed << ": new rules go to the top";
        EXPECT_EQ(list.at(1).toObject().value("name"), "default");
    }
    // An empty list takes a rule as well; no default entry has to be there first.
    QJsonArray empty;
    ASSERT_TRUE(app::addSplitRuleTo(empty, "first.example", "endswith").errorKey.isEmpty());
    EXPECT_EQ(empty, QJsonArray{rule("first.example", "endswith")});
}

TEST(SplitRuleListTest, AnOlderListOfPlainDomainsReadsAsContainsRulesAndBecomesRecordsAtItsFirstChange)
{
    QJsonArray list{"old.example", "legacy.example"};
    // A bare string carries no match type, so the expected record gets "contains", the default of
    // rule().
    EXPECT_EQ(app::splitRuleAt(list, 1), rule("legacy.example"));
    EXPECT_TRUE(app::hasSplitRuleNamed(list, "OLD.example", Qt::CaseInsensitive));
    // The duplicate check must look into plain strings too, or old.EXAMPLE would be added beside
    // old.example.
    EXPECT_EQ(app::addSplitRuleTo(list, "old.EXAMPLE", "contains").errorKey, "duplicate_entry_msg");
    ASSERT_TRUE(app::addSplitRuleTo(list, "new.example", "equals").errorKey.isEmpty());
    // One accepted add turns both remaining strings into records and keeps their order below the
    // new rule; a list mixing strings and records would fail here.
    EXPECT_EQ(list, (QJsonArray{rule("new.example", "equals"), rule("old.example"), rule("legacy.example")}));
}

TEST(SplitRuleListTest, ALateLogoGoesOnlyToTheRuleOfItsName)
{
    // The logo of "b" was asked for while "b" stood at position 1; "a" was removed and "c" added meanwhile.
    QJsonArray list{rule("c"), rule("b")};
    // The result tells whether a rule of that name was found to take the logo.
    EXPECT_TRUE(app::storeSplitRuleLogo(list, "b", "bG9nbw=="));
    EXPECT_FALSE(list.at(0).toObject().contains("logo"));
    EXPECT_EQ(list.at(1).toObject().value("logo"), "bG9nbw==");
    // The rule went away before its logo came: nobody takes it.
    QJsonArray without{rule("c")};
    EXPECT_FALSE(app::storeSplitRuleLogo(without, "b", "bG9nbw=="));
    EXPECT_EQ(without, QJsonArray{rule("c")});
}

TEST(SplitRuleListTest, RowTextsTellAddressRulesAndMatchTypes)
{
    EXPECT_EQ(app::splitRuleSubtitle(rule("10.0.0.0/8")), tr("cidr_rule_label"));
    EXPECT_EQ(app::splitRuleSubtitle(QJsonObject{{"name", "mixed"}, {"aliasURL", QJsonArray{"10.0.0.1", "mixed.example"}}}),
              tr("regex_operator") + ": " + tr("regex_operator_contains")) << "an absent match type reads as contains";
    // A plain "are all aliases addresses" test would be true for an empty list, so that case is
    // pinned down separately.
    EXPECT_EQ(app::splitRuleSubtitle(QJsonObject{{"name", "none"}, {"aliasURL", QJsonArray{}}, {"matchType", "equals"}}),
              tr("regex_operator") + ": " + tr("regex_operator_equals")) << "a rule without aliases is no address rule";
    EXPECT_TRUE(app::splitRuleSubtitle(QJsonObject{{"name", "default"}}).isEmpty());
    EXPECT_EQ(app::splitRuleTitle(QJsonObject{{"name", "default"}}), tr("split_routing_rules_label"));
    EXPECT_EQ(app::splitRuleDescription(QJsonObject{{"name", "default"}}), tr("split_routing_rules_desc"));
    EXPECT_EQ(app::splitRuleDescription(QJsonObject{{"name", "s"}, {"desc", "Videos"}, {"aliasURL", QJsonArray{"a", "b"}}}), "Videos");
    // A desc that is not a string, here the number 3, is passed over and the aliases are joined
    // with a comma and a blank.
    EXPECT_EQ(app::splitRuleDescription(QJsonObject{{"name", "s"}, {"desc", 3}, {"aliasURL", QJsonArray{"a", "b"}}}), "a, b");
}

TEST(SettingsRulesTest, TheCountryRowIsHiddenByTheConfiguredCodes)
{
    const struct {
        const char *hidden;
        const char *chosen;
        bool hiddenRow;
    } cases[] = {
        {"ALL", "us", true},        {"all", "de", true},     {"aLl", "", true},
        {"de|Fr", "fr", true},      {"de|Fr", "DE", true},   {"de|fr", "us", false},
        {"", "", true},             {"", "us", false},       {"de|fr", "", false},
    };
    // Codes are separated by | and compared without regard to case, and ALL hides the row even
    // when no country is chosen. An empty setting hides it just for an empty choice, while "de|fr"
    // with an empty choice leaves it shown.
    for (const auto &c : cases)
        EXPECT_EQ(app::countrySettingHidden(c.hidden, c.chosen), c.hiddenRow) << c.hidden << " / " << c.chosen;
}

TEST(SettingsRulesTest, TheModeNameIsColouredByScopeInEachSkin)
{
    const app::AliasSkin alias;
    const app::ProductSkin product;
    // rgba() gives 0xAARRGGBB, so the leading FF demands a fully opaque colour.
    EXPECT_EQ(app::routeScopeColour("global", alias).rgba(), 0xFFF8B500u);
    EXPECT_EQ(app::routeScopeColour("split", alias).rgba(), 0xFFEB363Au);
    EXPECT_EQ(app::routeScopeColour("global", product).rgba(), 0xFFF76525u);
    EXPECT_EQ(app::routeScopeColour("split", product).rgba(), 0xFF0EBA6Cu);
}

TEST(SettingsRulesTest, TheReadMoreLinkLaunchesOnlyAsAWebAddress)
{
    const struct {
        const char *link;
        bool launched;
    } cases[] = {
        {"https://127.0.0.1/help/routing", true}, {"http://help.example/routing?x=1", true},
        {"routingMode", false},                   {"push=store", false},
        {"file:///etc/passwd", false},            {"javascript:alert(1)", false},
        {"https://", false},                      {"", false},
        {"mailto:help@example.com", false},       {"https://exa mple.com/", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app::isReadMoreLink(c.link), c.launched) << c.link;
}

}  // namespace
}  // namespace mirrow::test
