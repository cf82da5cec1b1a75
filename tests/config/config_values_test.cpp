// Reading configuration data: the key/value map, the update description, the channel pattern walk, the
// number-like values, the popular sites, the refresh interval, the hub lists and the reset order.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "core/config/channel_reset.h"
#include "core/config/config_schedule.h"
#include "core/config/config_values.h"
#include "config/hub_lists.h"
#include "support/case_names.h"

using namespace mirrow::app;

namespace {

// The googletest parameter names may hold just letters, digits and underscores, so every other
// character becomes an underscore: "no match keeps" turns into "no_match_keeps". Two case names in
// one table that differ in punctuation alone would collide, and googletest rejects duplicates.
std::string caseName(QString name)
{
    name.replace(QRegularExpression("[^A-Za-z0-9]"), "_");
    return name.toStdString();
}

// Malformed text gives an empty object here and no error, so a typo in a test literal looks like a
// reply with nothing in it.
QJsonObject object(const char *json) { return QJsonDocument::fromJson(json).object(); }

TEST(ConfigValues, TextsGetLineBreaksAndSpacesAndNoneStaysNone)
{
    // In the raw literal the JSON parser turns the doubled backslash into one, so the value
    // reaching the reader is a backslash followed by the letter n. Turning that pair into a real
    // line break is the reader's work, not the parser's.
    const RemoteConfig::Values values =
        configValuesFrom(object(R"({"config":{"a":"one\\ntwo","b":"x&nbsp;y","c":null,"d":5,"e":true}})"));
    EXPECT_EQ(values.value("a"), std::optional<QString>("one\ntwo"));
    EXPECT_EQ(values.value("b"), std::optional<QString>("x y"));
    // The key must be there even though its value is none: a JSON null is stored, not dropped, and
    // this check tells it apart from a missing key.
    ASSERT_TRUE(values.contains("c"));
    EXPECT_EQ(values.value("c"), std::nullopt);
    EXPECT_EQ(values.value("d"), std::optional<QString>("5"));
    EXPECT_EQ(values.value("e"), std::optional<QString>("true"));
}

TEST(ConfigValues, LegacyLayoutIsReadWhenTheCurrentOneIsAbsent)
{
    const QJsonObject legacy = object(R"({"const":{"kv":{"k":"v"},"update":{"version":"2.0"}}})");
    // The old layout nests both parts under "const": "kv" stands in for "config" and "update" for
    // "app_update".
    EXPECT_EQ(configValuesFrom(legacy).value("k"), std::optional<QString>("v"));
    const QVariantMap info = nextUpdateInfo({}, legacy);
    EXPECT_EQ(info.value("version").toString(), "2.0");
    EXPECT_EQ(info.value("isUpdating"), QVariant(false));
    // With neither layout present the result is an empty map. Absence is not an error, unlike a
    // member of the wrong type.
    EXPECT_TRUE(configValuesFrom(object(R"({"status":"ok"})")).isEmpty());
}

TEST(ConfigValues, MembersThatAreNotObjectsAreErrors)
{
    EXPECT_THROW(configValuesFrom(object(R"({"config":"nope"})")), ConfigShapeError);
    EXPECT_THROW(nextUpdateInfo({}, object(R"({"app_update":[1]})")), ConfigShapeError);
}

// The new description replaces the old one instead of merging into it: "version" is gone although
// the new reply does not mention it. "isUpdating" alone is carried over here, so a refresh in the
// middle of an update does not clear the flag.
TEST(ConfigValues, TheUpdateFlagSurvivesANewDescription)
{
    const QVariantMap previous{{"isUpdating", true}, {"version", "1.0"}};
    const QVariantMap info = nextUpdateInfo(previous, object(R"({"app_update":{"url":"u"}})"));
    EXPECT_EQ(info.value("isUpdating"), QVariant(true));
    EXPECT_EQ(info.value("url").toString(), "u");
    EXPECT_FALSE(info.contains("version"));
}

struct PatternCase {
    const char *name;
    std::optional<QString> value;
    QString channel;
    // The two levels differ: an empty optional means no entry matched, while a JSON null inside it
    // means an entry matched and its value is null.
    std::optional<QJsonValue> expected;
};

class ChannelPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(ChannelPatternTest, TakesTheFirstMatchingEntryInWrittenOrder)
{
    const PatternCase c = GetParam();
    EXPECT_EQ(channelPatternValue(c.value, c.channel), c.expected) << c.name;
}

// QJsonObject sorts its keys, and "*" sorts before "s*", so a walk over the parsed object would
// answer "second" in the third case. The keys therefore have to be taken in the order of the text,
// which brings in the next cases: a "seo" key inside a nested object must not count, and an
// escaped quote must not end a key early. "se?" matches "seo" because the question mark stands for
// one character.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelPatternTest,
    ::testing::Values(
        PatternCase{"star matches all", QString(R"({"*":true})"), "seo", QJsonValue(true)},
        PatternCase{"no match keeps", QString(R"({"google":true})"), "seo", std::nullopt},
        PatternCase{"written order, not key order", QString(R"({"s*":"first","*":"second"})"), "seo",
                    QJsonValue("first")},
        PatternCase{"written order, star first", QString(R"({"*":"first","s*":"second"})"), "seo",
                    QJsonValue("first")},
        PatternCase{"nested objects do not add keys", QString(R"({"x":{"seo":1},"se?":"hit"})"), "seo",
                    QJsonValue("hit")},
        PatternCase{"escaped key", QString(R"({"a\"b":1,"seo":2})"), "seo", QJsonValue(2)},
        PatternCase{"null value", QString(R"({"seo":null})"), "seo", QJsonValue(QJsonValue::Null)},
        PatternCase{"absent", std::nullopt, "seo", std::nullopt},
        PatternCase{"not json", QString("{oops"), "seo", std::nullopt},
        PatternCase{"a list", QString("[1]"), "seo", std::nullopt}),
    [](const ::testing::TestParamInfo<PatternCase> &testInfo) { return caseName(testInfo.param.name); });

struct IntegerCase {
    std::optional<QString> value;
    // Whatever parses as an integer is taken as it is, zero and negatives included; otherwise the
    // limit is 3.
    int popupLimit;
    // Must be positive: 0 and -4 parse, yet fall back to 15 like unreadable text.
    int interval;
};

class IntegerValueTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerValueTest, PopupLimitAndRefreshIntervalHaveTheirDefaults)
{
    const IntegerCase c = GetParam();
    EXPECT_EQ(popupLimitFrom(c.value), c.popupLimit) << c.value.value_or("<none>").toStdString();
    EXPECT_EQ(configIntervalFrom(c.value), c.interval) << c.value.value_or("<none>").toStdString();
}

// Spaces around the number are ignored, but "1.5" is refused instead of cut to 1. "99999999999"
// does not fit a 32-bit int and gives both defaults, not a wrapped value.
INSTANTIATE_TEST_SUITE_P(Table, IntegerValueTest,
                         ::testing::Values(IntegerCase{std::nullopt, 3, 15}, IntegerCase{QString("0"), 0, 15},
                                           IntegerCase{QString("-4"), -4, 15}, IntegerCase{QString("30"), 30, 30},
                                           IntegerCase{QString(" 2 "), 2, 2}, IntegerCase{QString("1.5"), 3, 15},
                                           IntegerCase{QString("ten"), 3, 15},
                                           IntegerCase{QString("99999999999"), 3, 15}),
    testsupport::namedBy([](const IntegerCase &c) { return c.value ? c.value->toStdString() : std::string("none"); }));

TEST(ConfigValues, PopularSitesKeepTheLogosOfKnownSites)
{
    const QJsonArray current = QJsonDocument::fromJson(R"([{"name":"a","logo":"a.png"},{"name":"b"}])").array();
    // Logos are looked up by name in the current list and not taken from the incoming one: "a"
    // arrives with "x" but keeps "a.png". "b" is known without a logo and "c" is unknown, so both
    // read as empty. The order and the other members come from the incoming list.
    const QJsonArray sites = popularSitesFrom(R"([{"name":"b","url":"b"},{"name":"a","logo":"x"},{"name":"c"}])",
                                              current);
    ASSERT_EQ(sites.size(), 3);
    EXPECT_EQ(sites[0].toObject().value("logo").toString(), "");
    EXPECT_EQ(sites[0].toObject().value("url").toString(), "b");
    EXPECT_EQ(sites[1].toObject().value("logo").toString(), "a.png");
    EXPECT_EQ(sites[2].toObject().value("logo").toString(), "");
    EXPECT_THROW(popularSitesFrom("{}", current), ConfigShapeError);
    EXPECT_THROW(popularSitesFrom("[1]", current), ConfigShapeError);
}

TEST(ConfigSchedule, NextConfigLiesThreeMinutesBeforeTheIntervalEnds)
{
    const QDateTime fetched(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    EXPECT_EQ(nextConfigTime(fetched, 15), QDateTime(QDate(2026, 3, 1), QTime(10, 12), Qt::UTC));
    // There is no lower bound: an interval of 1 gives 1 - 3 = -2 minutes, so the next time is
    // 09:58 and is already due.
    EXPECT_LT(nextConfigTime(fetched, 1), fetched);
    const QString text = nextConfigText(nextConfigTime(fetched, 15));
    // The stored form is UTC with milliseconds, and parsing it must return the same instant.
    EXPECT_EQ(text, "2026-03-01T10:12:00.000Z");
    EXPECT_EQ(parseNextConfig(text), nextConfigTime(fetched, 15));
}

struct HubCase {
    const char *name;
    std::optional<QString> configured;
    QStringList saved;
    // None means the saved list stays as it is; a value is the complete new list, not just the
    // additions.
    std::optional<QStringList> expected;
};

class HubListTest : public ::testing::TestWithParam<HubCase> {};

TEST_P(HubListTest, ConfiguredEntriesOnlyAdd)
{
    const HubCase c = GetParam();
    EXPECT_EQ(mergedHubList(c.configured, c.saved), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HubListTest,
    ::testing::Values(
        HubCase{"one new host", QString("https://b|https://new|https://a"), {"https://a", "https://b"},
                QStringList{"https://b", "https://new", "https://a"}},
        HubCase{"subset changes nothing", QString("https://a"), {"https://a", "https://b"}, std::nullopt},
        HubCase{"same set changes nothing", QString("https://b|https://a"), {"https://a", "https://b"}, std::nullopt},
        HubCase{"absent", std::nullopt, {"https://a"}, std::nullopt},
        HubCase{"empty", QString(""), {"https://a"}, std::nullopt},
        HubCase{"empty parts skipped", QString("||https://c|"), {}, QStringList{"https://c"}},
        HubCase{"duplicates once", QString("https://c|https://c"), {"https://a"}, QStringList{"https://c", "https://a"}}),
    [](const ::testing::TestParamInfo<HubCase> &testInfo) { return caseName(testInfo.param.name); });

TEST(ChannelResetOrder, ReadsFieldsAndRefusesBadValues)
{
    const auto order = channelResetOrder(QString(R"({"force":"1","silent":"off","channel":"web","source":"s2"})"));
    ASSERT_TRUE(order);
    // The order names no days, so the default of 7 applies.
    EXPECT_EQ(order->days, 7);
    EXPECT_TRUE(order->force);
    EXPECT_FALSE(order->silent);
    EXPECT_EQ(order->channel, "web");
    EXPECT_EQ(order->source, "s2");
    EXPECT_EQ(channelResetOrder(QString(R"({"days":3})"))->days, 3);

    // An empty object is no order at all, though {"days":3} alone is one. A "days" given as text
    // refuses the whole order, valid channel included, instead of falling back to 7.
    for (const std::optional<QString> &bad :
         {std::optional<QString>(), std::optional<QString>("{}"), std::optional<QString>("[]"),
          std::optional<QString>("{oops"), std::optional<QString>(R"({"days":"7","channel":"web"})")})
        EXPECT_FALSE(channelResetOrder(bad)) << bad.value_or("<none>").toStdString();
}

TEST(ChannelResetOrder, CountsWholeDaysInUtc)
{
    const QDateTime installed(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    // 6 days and 23 hours are 601,200 seconds, about 6.96 days, and the part day is dropped.
    EXPECT_EQ(wholeDaysBetween(installed, installed.addSecs(6 * 86'400 + 23 * 3600)), 6);
    EXPECT_EQ(wholeDaysBetween(installed, installed.addDays(7)), 7);
    // The same instant written at UTC+8 reads 20:00, and the count must not shift with that
    // offset.
    EXPECT_EQ(wholeDaysBetween(installed.toOffsetFromUtc(8 * 3600), installed.addDays(7)), 7);
}

}  // namespace
