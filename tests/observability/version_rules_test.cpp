/*
 * Checks the version and switch rules that the remote configuration is read with. Tables cover the
 * plain functions: strict and lenient version parsing, bounds, wildcards and the JSON text of a
 * switch. The last tests go through the applied configuration, where a key is looked up first and
 * its text then judged by the same rules. That configuration is shared by the process, so those
 * tests reset it when they end.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "core/config/remote_config.h"
#include "core/config/version_rules.h"
#include "support/fake_platform.h"
#include "support/case_names.h"

using namespace mirrow::app;

namespace {

struct CompareCase {
    const char *a;
    const char *b;
    // The sign of the comparison: -1 when a is older, 0 when equal, 1 when a is newer.
    int expected;
};

class CompareVersionsTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareVersionsTest, OrdersByNumericParts)
{
    const CompareCase c = GetParam();
    EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

INSTANTIATE_TEST_SUITE_P(Table, CompareVersionsTest,
                         ::testing::Values(CompareCase{"1.2", "1.2.0", 0}, CompareCase{"1.10", "1.9", 1},
                                           CompareCase{"1.9", "1.10", -1}, CompareCase{"2", "1.99.99", 1},
                                           CompareCase{"3.2.0", "3.2.0.1", -1}, CompareCase{"0.8", "0.8.0.0", 0}),
    testsupport::namedBy([](const CompareCase &c) { return c.a + std::string(" vs ") + c.b; }));

// The comparison is strict where parseVersion below is lenient. An empty text or the gap in "1..2"
// counts as a part that is no number.
TEST(CompareVersions, APartThatIsNoIntegerIsAnError)
{
    EXPECT_THROW(compareVersions("1.x", "1.0"), VersionFormatError);
    EXPECT_THROW(compareVersions("1.0", "1..2"), VersionFormatError);
    EXPECT_THROW(compareVersions("", "1"), VersionFormatError);
}

TEST(ParseVersion, MissingOrBadPartsAreZeroAndExtraPartsIgnored)
{
    // The outer spaces are dropped, "x" becomes 0 without shifting the 7 that follows it, and the
    // fourth part is left out.
    const VersionParts parts = parseVersion(" 2.x.7.9 ");
    EXPECT_EQ(parts.major, 2);
    EXPECT_EQ(parts.minor, 0);
    EXPECT_EQ(parts.revision, 7);
    const VersionParts shortOne = parseVersion("5");
    EXPECT_EQ(shortOne.minor, 0);
    EXPECT_EQ(shortOne.revision, 0);
}

TEST(IsVersionNewer, ComparesMajorMinorRevision)
{
    EXPECT_TRUE(isVersionNewer("1.10", "1.9"));
    EXPECT_TRUE(isVersionNewer("2.0.0", "1.99.99"));
    EXPECT_TRUE(isVersionNewer("1.2.4", "1.2.3"));
    EXPECT_FALSE(isVersionNewer("1.2.3", "1.2.3"));
    // compareVersions does look at a fourth part, so the two functions disagree here and cannot be
    // swapped freely.
    EXPECT_FALSE(isVersionNewer("1.2.3.9", "1.2.3")) << "a fourth part is ignored";
    EXPECT_FALSE(isVersionNewer("1.2", "1.10"));
}

// A bound that is missing or empty sets no limit on its side.
struct OutsideCase {
    std::optional<QString> maximum;
    std::optional<QString> minimum;
    const char *app;
    bool expected;
};

class IsVersionOutsideTest : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(IsVersionOutsideTest, HonoursBothBounds)
{
    const OutsideCase c = GetParam();
    EXPECT_EQ(isVersionOutside(c.maximum, c.minimum, c.app), c.expected);
}

// Both bounds are inclusive. With a minimum of "2.0", version 2.0.0 is inside and 1.9.9 is
// outside, and a maximum of "3.2" still admits 3.2.0.
INSTANTIATE_TEST_SUITE_P(
    Table, IsVersionOutsideTest,
    ::testing::Values(OutsideCase{std::nullopt, std::nullopt, "1.0.0", false},
                      OutsideCase{QString(""), QString(""), "1.0.0", false},
                      OutsideCase{std::nullopt, QString("2.0"), "1.9.9", true},
                      OutsideCase{std::nullopt, QString("2.0"), "2.0.0", false},
                      OutsideCase{QString("3.1"), std::nullopt, "3.2.0", true},
                      OutsideCase{QString("3.2"), std::nullopt, "3.2.0", false},
                      OutsideCase{QString("3.5"), QString("3.0"), "3.2.0", false}),
    testsupport::namedBy([](const OutsideCase &c) {
        // Gives a missing and an empty bound different words, since the first two rows would
        // otherwise get the same test name.
        const auto bound = [](const std::optional<QString> &v) { return v ? (v->isEmpty() ? "empty" : v->toStdString()) : "none"; };
        return "max " + bound(c.maximum) + " min " + bound(c.minimum) + " app " + c.app;
    }));

// Carries a written name, because patterns made mostly of signs would give poor test names.
struct WildcardCase {
    const char *name;
    const char *pattern;
    const char *text;
    bool expected;
};

class MatchesWildcardTest : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(MatchesWildcardTest, MatchesTheWholeText)
{
    const WildcardCase c = GetParam();
    EXPECT_EQ(matchesWildcard(c.pattern, c.text), c.expected) << c.pattern << " ~ " << c.text;
}

// A question mark stands for exactly one character other than a line break, and a star for any
// run, even an empty one. All else is literal, so signs with a meaning in regular expressions
// match themselves, and the pattern must cover the text from start to end.
INSTANTIATE_TEST_SUITE_P(Table, MatchesWildcardTest,
                         ::testing::Values(WildcardCase{"any_then_rest", "a?c*", "abcde", true}, WildcardCase{"dot_is_literal", "a.c", "abc", false},
                                           WildcardCase{"dot_matches_dot", "a.c", "a.c", true}, WildcardCase{"star_matches_empty", "*", "", true},
                                           WildcardCase{"prefix", "seo*", "seo_google", true},
                                           WildcardCase{"prefix_not_inside", "seo*", "xseo", false}, WildcardCase{"case_sensitive", "SEO", "seo", false},
                                           WildcardCase{"any_needs_one", "a?c", "ac", false}, WildcardCase{"any_not_newline", "a?c", "a\nc", false},
                                           WildcardCase{"brackets_literal", "(x)+[y]", "(x)+[y]", true},
                                           WildcardCase{"anchors_literal", "^a$|b", "^a$|b", true}),
    testsupport::ByName{});

// The app of these cases: channel "seo", bundle "com.quenlark.macos".
struct SwitchCase {
    const char *name;
    std::optional<QString> value;
    const char *appVersion;
    bool expected;
};

// Feeds the switch text directly to the rule code, without the applied configuration.
class SwitchValueTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchValueTest, ReadsStatusAndTargetRules)
{
    const SwitchCase c = GetParam();
    // Channel and bundle stay fixed, so a row varies just the switch text and the app version.
    const SwitchTargets targets{QStringLiteral("seo"), QStringLiteral("com.quenlark.macos"), c.appVersion};
    EXPECT_EQ(isSwitchValueOn(c.value, targets), c.expected) << c.name;
}

// A switch needs both an "on" status and a rule for this app. The bar separates alternatives, one
// of which is enough: for ">1.2|<0.9", 1.3.0 meets the first, 0.8 the second and 1.0 neither. In
// "x|>=3|| 3.2 " the last item matches 3.2.0 once trimmed, and the unusable items before it do not
// stop the search. A malformed app version switches off instead of throwing.
INSTANTIATE_TEST_SUITE_P(
    Table, SwitchValueTest,
    ::testing::Values(
        SwitchCase{"macos range, newer", QString(R"({"status":"on","macos":">1.2|<0.9"})"), "1.3.0", true},
        SwitchCase{"macos range, older", QString(R"({"status":"on","macos":">1.2|<0.9"})"), "0.8", true},
        SwitchCase{"macos range, between", QString(R"({"status":"on","macos":">1.2|<0.9"})"), "1.0", false},
        SwitchCase{"status 1 and ALL", QString(R"({"status":1,"seo":"ALL"})"), "3.2.0", true},
        SwitchCase{"status off wins", QString(R"({"status":"off","seo":"all","macos":"all"})"), "3.2.0", false},
        SwitchCase{"status missing", QString(R"({"macos":"all"})"), "3.2.0", false},
        SwitchCase{"exact version", QString(R"({"status":true,"com.quenlark.macos":"3.1|3.2"})"), "3.2.0", true},
        SwitchCase{"channel with bundle", QString(R"({"status":"true","seo::com.quenlark.macos":" all "})"), "1", true},
        SwitchCase{"macos with bundle", QString(R"({"status":"On","macos::com.quenlark.macos":">3"})"), "3.2", true},
        SwitchCase{"other channel only", QString(R"({"status":"on","google":"all"})"), "3.2.0", false},
        SwitchCase{"bad items skipped", QString(R"({"status":"on","macos":"x|>=3|| 3.2 "})"), "3.2.0", true},
        SwitchCase{"empty rule", QString(R"({"status":"on","macos":"  "})"), "3.2.0", false},
        SwitchCase{"malformed app version", QString(R"({"status":"on","macos":">1"})"), "3.x", false},
        SwitchCase{"not an object", QString(R"(["status"])"), "3.2.0", false},
        SwitchCase{"not JSON", QString("on"), "3.2.0", false},
        SwitchCase{"absent", std::nullopt, "3.2.0", false}), testsupport::ByName{});

TEST(SwitchValue, RuleOfAnotherTargetDoesNotLeakIntoMatching)
{
    const QJsonObject rules = QJsonDocument::fromJson(R"({"macos":"<1"})").object();
    // Version 0.5 does meet "<1", but that rule belongs to macos, and seo has no entry of its own.
    EXPECT_FALSE(versionRuleMatches("seo", rules, "0.5"));
    EXPECT_TRUE(versionRuleMatches("macos", rules, "0.5"));
}

TEST(ConfigNumber, ReadsDecimalsClampsAtZeroAndFallsBack)
{
    EXPECT_DOUBLE_EQ(configNumberFrom(QString("1.25"), 1), 1.25);
    EXPECT_DOUBLE_EQ(configNumberFrom(QString(" 30 "), 6), 30);
    // A negative number becomes 0 and not the fallback, which is kept for texts that give no
    // number.
    EXPECT_DOUBLE_EQ(configNumberFrom(QString("-4"), 16), 0);
    // Negative zero compares equal to zero, so just the sign bit can show the difference.
    EXPECT_FALSE(std::signbit(configNumberFrom(QString("-0"), 16))) << "negative zero gives 0";
    EXPECT_DOUBLE_EQ(configNumberFrom(QString("wide"), 120), 120);
    // The text "nan" can be read as a floating-point value, so it needs its own check to end at
    // the fallback.
    EXPECT_DOUBLE_EQ(configNumberFrom(QString("nan"), 6), 6);
    EXPECT_DOUBLE_EQ(configNumberFrom(std::nullopt, 6), 6);
}

TEST(ConfigNumber, ReadsTheAppliedConfiguration)
{
    // One key has a number, one is present without a value, and contact_menu_width is not there at
    // all. The last two both give the caller's fallback.
    RemoteConfig::instance().replace({{"menu_font_scale", QString("1.5")}, {"menu_region_margin", std::nullopt}});
    EXPECT_DOUBLE_EQ(configNumber("menu_font_scale", 1), 1.5);
    EXPECT_DOUBLE_EQ(configNumber("menu_region_margin", 16), 16);
    EXPECT_DOUBLE_EQ(configNumber("contact_menu_width", 120), 120);
    // No fixture cleans up for this test, so it resets the shared configuration itself.
    RemoteConfig::instance().reset();
}

}  // namespace

namespace {

TEST(IsSwitchOn, ReadsTheSwitchOfTheAppliedConfigurationForThisBuild)
{
    // isSwitchOn is given no targets, so the outcome depends on the identity of the running build:
    // bundle com.quenlark.macos at version 3.2.0. That meets the exact rule "3.2.0" but not "<3".
    mirrow::test::FakePlatform platform;
    RemoteConfig::instance().replace(
        {{"app_review_switch", QString(R"({"status":"on","macos::com.quenlark.macos":"3.2.0"})")},
         {"acc_deletion_status", QString(R"({"status":"on","macos":"<3"})")}});
    EXPECT_TRUE(isSwitchOn("app_review_switch"));
    EXPECT_FALSE(isSwitchOn("acc_deletion_status"));
    EXPECT_FALSE(isSwitchOn("absent_switch"));
    RemoteConfig::instance().reset();
}

}  // namespace
