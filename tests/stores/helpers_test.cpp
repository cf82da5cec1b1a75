/*
 * Checks small helpers for values, texts, records, assets and files against fixed inputs and
 * expected results. Pure conversions run mostly as tables of cases, while the asynchronous helpers
 * go through runTask, which waits for their result. Two pieces of state are shared by the whole
 * process: the TZ variable, which the ServerTime fixture sets and puts back, and the RemoteConfig
 * instance, which the configured HTML test resets before and after use. The last two deletion
 * tests measure real time, so their bounds depend on the pauses they pass in.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "support/fake_assets.h"
#include "core/pictures/asset_alias.h"
#include "core/config/remote_config.h"
#include "core/values/byte_size.h"
#include "core/identity/device_model.h"
#include "core/files/file_delete.h"
#include "core/values/html_check.h"
#include "core/values/numeric_id.h"
#include "core/values/server_values.h"
#include "core/values/text_forms.h"
#include "support/run_task.h"
#include "support/case_names.h"

using namespace mirrow;
using namespace std::chrono_literals;

namespace {

// ---- parseFlag -------------------------------------------------------------------------------------

struct FlagCase {
    // The variant keeps the type apart from the value: the int 1 has the text form "1" and counts
    // as set, the double 1.0 has "1.0" and does not.
    QVariant value;
    bool expected;
};

class ParseFlag : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ParseFlag, ReadsTheTextForm)
{
    EXPECT_EQ(app::parseFlag(GetParam().value), GetParam().expected) << app::textForm(GetParam().value).toStdString();
}

// Case is ignored but spaces are not, so "ON" passes and " on" fails. Words outside the accepted
// ones, such as "yes", read as false, as does an invalid variant.
INSTANTIATE_TEST_SUITE_P(Values, ParseFlag,
                         ::testing::Values(FlagCase{QString("ON"), true}, FlagCase{QString("1"), true},
                                           FlagCase{true, true}, FlagCase{QString("True"), true}, FlagCase{1, true},
                                           FlagCase{QString("yes"), false}, FlagCase{0, false},
                                           FlagCase{QVariant(), false}, FlagCase{false, false},
                                           FlagCase{1.0, false}, FlagCase{QString(" on"), false},
                                           FlagCase{QString(""), false}),
    testsupport::namedBy([](const FlagCase &c) {
        // The type name keeps the text "1" and the int 1 apart as test names. An invalid variant
        // has a null type name, which must not be added to a string, so it is handled first.
        return c.value.isValid() ? c.value.typeName() + (" " + app::textForm(c.value).toStdString()) : std::string("invalid");
    }));

// ---- parseServerTime -------------------------------------------------------------------------------

// Runs in a zone eight hours east of UTC, so reading a zone-less text as local time would show.
class ServerTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldZone = qgetenv("TZ");
        // POSIX counts the offset westward, so "UTC-8" means eight hours ahead of UTC.
        qputenv("TZ", "UTC-8");
        // The C library keeps the zone it read earlier; without this call the new value might not
        // take effect.
        tzset();
    }
    void TearDown() override
    {
        // An empty TZ would select UTC instead of the system's zone, so a variable that was not
        // set before is removed rather than written back empty.
        if (m_oldZone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_oldZone);
        tzset();
    }
    static QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    }

private:
    // The value of TZ from before the test, empty when there was none.
    QByteArray m_oldZone;
};

TEST_F(ServerTime, TextWithoutZoneIsUtcWallClockShownAsLocalTime)
{
    const auto parsed = app::parseServerTime(QStringLiteral("2024-03-05 10:20:30"));
    ASSERT_TRUE(parsed);
    // QDateTime equality compares instants and ignores the zone they are shown in, so the kind of
    // time needs a check of its own.
    EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(parsed->toUTC(), utc(2024, 3, 5, 10, 20, 30));
    EXPECT_EQ(parsed->time().hour(), 18) << "local time is eight hours ahead";
}

TEST_F(ServerTime, ZonesAndFormsAreConverted)
{
    struct Case {
        const char *text;
        QDateTime expectedUtc;
    };
    // An offset is taken off to reach UTC: 10:20:30+02:00 is 08:20:30, and 10:20:30-0130 is
    // 11:50:30. Microseconds are cut to the millisecond, missing seconds count as zero, and a date
    // alone means midnight UTC.
    const Case cases[] = {
        {"2024-03-05T10:20:30Z", utc(2024, 3, 5, 10, 20, 30)},
        {"2024-03-05T10:20:30.123456Z", utc(2024, 3, 5, 10, 20, 30, 123)},
        {"2024-03-05T10:20:30+02:00", utc(2024, 3, 5, 8, 20, 30)},
        {"2024-03-05T10:20:30-0130", utc(2024, 3, 5, 11, 50, 30)},
        {"2024-03-05T10:20", utc(2024, 3, 5, 10, 20, 0)},
        {"20240305T102030", utc(2024, 3, 5, 10, 20, 30)},
        {"2024-03-05", utc(2024, 3, 5, 0, 0, 0)},
    };
    for (const auto &c : cases) {
        const auto parsed = app::parseServerTime(QString::fromLatin1(c.text));
        // The value is dereferenced below, so the test has to stop here when nothing was parsed.
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->toUTC(), c.expectedUtc) << c.text;
        EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime) << c.text;
    }
}

TEST_F(ServerTime, NoneForNoneAndForTextsThatAreNoDateTime)
{
    EXPECT_FALSE(app::parseServerTime(std::nullopt));
    // Dates that do not exist are refused rather than rolled over: February 30 does not turn into
    // March 1. A time without a date and a zone written as a word are refused too.
    for (const char *text : {"", "tomorrow", "2024-13-01 00:00:00", "2024-02-30", "12:00", "2024-03-05 10:20:30 UTC"})
        EXPECT_FALSE(app::parseServerTime(QString::fromLatin1(text))) << text;
}

TEST_F(ServerTime, WallClockAsUtcKeepsTheFields)
{
    // The result is relabelled, not converted: 23:59:58.999 stays as it is, although in this
    // fixture's zone that moment is 15:59:58.999 in UTC.
    const QDateTime local(QDate(2023, 12, 31), QTime(23, 59, 58, 999));
    const QDateTime converted = app::wallClockAsUtc(local);
    EXPECT_EQ(converted.timeSpec(), Qt::UTC);
    EXPECT_EQ(converted.date(), local.date());
    EXPECT_EQ(converted.time(), local.time());
}

// ---- scalarText ------------------------------------------------------------------------------------

// Numbers in the form of 17 significant digits: whole ones as integers, to 2^53 and past it, minus zero as
// "0", fractions and large values as the general form writes them.
TEST(ScalarText, NumbersTextsAndFlags)
{
    // 1e17 has 18 digits, one more than the 17 allowed, so it takes the exponent form, while 1e15
    // is still written out. -30.9 has no exact binary form, and 17 digits make that visible. Texts
    // pass through with their spaces.
    const struct {
        QJsonValue value;
        const char *expected;
    } cases[] = {
        {QJsonValue(0), "0"},
        {QJsonValue(-0.0), "0"},
        {QJsonValue(42), "42"},
        {QJsonValue(-7), "-7"},
        {QJsonValue(1e15), "1000000000000000"},
        {QJsonValue(9007199254740991.0), "9007199254740991"},
        {QJsonValue(9007199254740992.0), "9007199254740992"},
        {QJsonValue(1e17), "1e+17"},
        {QJsonValue(0.5), "0.5"},
        {QJsonValue(-30.9), "-30.899999999999999"},
        {QJsonValue(QStringLiteral(" 12 ")), " 12 "},
        {QJsonValue(true), "true"},
    };
    for (const auto &c : cases) {
        const std::optional<QString> text = app::scalarText(c.value);
        ASSERT_TRUE(text.has_value()) << c.expected;
        EXPECT_EQ(*text, QString::fromLatin1(c.expected));
    }
    // Null and objects have no scalar form; the result is unset, which differs from an empty text.
    EXPECT_FALSE(app::scalarText(QJsonValue()).has_value());
    EXPECT_FALSE(app::scalarText(QJsonValue(QJsonObject())).has_value());
}

// ---- numericIdFromText -----------------------------------------------------------------------------

// The rule written out once more, independently: digits of the character codes folded in chunks.
qint64 referenceNumericId(const QString &text, qint64 modulus)
{
    // Example: "abcdefghijkl" folds 979899100101 after "e" and 102103104105 after "i", and leaves
    // 106107108. The sum is 1082108311314, which is then reduced by the modulus.
    qint64 sum = 0;
    std::string digits;
    for (QChar c : text) {
        digits += std::to_string(c.unicode());
        // At most 11 digits are waiting when a character adds up to 5 more, so a chunk has no more
        // than 16 digits and fits the 64-bit number that stoll returns.
        if (digits.size() > 11) {
            sum = (sum + (std::stoll(digits) & 0x7FFFFFFFFFFLL)) & 0x7FFFFFFFFFFFFLL;
            digits.clear();
        }
    }
    // The rest has at most 11 digits and is smaller than the mask used on full chunks, so applying
    // that mask here would change nothing.
    if (!digits.empty())
        sum = (sum + std::stoll(digits)) & 0x7FFFFFFFFFFFFLL;
    // The sum is not negative, so the result lies between 0 and one less than the size of the
    // modulus, whatever the sign of the modulus.
    return sum % std::llabs(modulus);
}

TEST(NumericId, EdgeCases)
{
    // 2^31 as modulus keeps every id within a non-negative 32-bit int.
    constexpr qint64 k31 = 2147483648LL;
    EXPECT_EQ(app::numericIdFromText(QString(), k31), 0);
    EXPECT_EQ(app::numericIdFromText(QStringLiteral("A"), k31), 65);
    // The codes 65 and 66 are joined as digits, not added.
    EXPECT_EQ(app::numericIdFromText(QStringLiteral("AB"), k31), 6566);
    EXPECT_EQ(app::numericIdFromText(QStringLiteral("A"), 10), 5);
    // A negative modulus counts by its size: modulo 1 leaves 0 for any text. Zero has no such
    // reading and throws.
    EXPECT_EQ(app::numericIdFromText(QStringLiteral("anything"), -1), 0);
    EXPECT_THROW(app::numericIdFromText(QStringLiteral("A"), 0), std::invalid_argument);
}

TEST(NumericId, LongTextsFoldIntoRangeAndAreStable)
{
    constexpr qint64 k31 = 2147483648LL;
    // The repeated character has the five-digit code 20013, so every third one completes a chunk:
    // 66 folds with two characters left over. The emoji is two UTF-16 units, 55357 and 56832, and
    // each contributes its own digits.
    const QString texts[] = {QStringLiteral("promo-2024-spring-notification-id"), QString(200, QChar(0x4E2D)),
                             QStringLiteral("abcdefghijkl"), QStringLiteral("\U0001F600 emoji")};
    for (const QString &text : texts) {
        const qint64 id = app::numericIdFromText(text, k31);
        EXPECT_GE(id, 0);
        EXPECT_LT(id, k31);
        EXPECT_EQ(id, app::numericIdFromText(text, k31));
        EXPECT_EQ(id, referenceNumericId(text, k31)) << text.toStdString();
    }
    // "AAAA" gives the digits "65656565", one chunk below the folding length: the plain number.
    EXPECT_EQ(app::numericIdFromText(QStringLiteral("AAAA"), k31), 65656565);
}

// ---- containsHtml ----------------------------------------------------------------------------------

struct HtmlCase {
    const char *text;
    std::optional<const char *> pattern;  // none: the built-in one
    bool expected;
};

class ContainsHtml : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(ContainsHtml, MatchesThePattern)
{
    const auto &c = GetParam();
    // No pattern and an empty pattern are different cases: "<p>Hello</p>" matches with the first
    // and not with the second. Rows without a pattern also count on html_check_regex not being
    // configured at that moment.
    const auto pattern = c.pattern ? std::optional<QString>(QString::fromUtf8(*c.pattern)) : std::nullopt;
    EXPECT_EQ(app::containsHtml(QString::fromUtf8(c.text), pattern), c.expected) << c.text;
}

// The built-in pattern looks for a closing tag, so a lone "<br>" is not enough. Given patterns are
// case-sensitive, and "^" stands for the start of the whole text, not of a line. A pattern that
// does not compile, such as "([unclosed", gives way to the built-in one.
INSTANTIATE_TEST_SUITE_P(
    Texts, ContainsHtml,
    ::testing::Values(HtmlCase{"<p>Hello</p>", std::nullopt, true}, HtmlCase{"plain text", std::nullopt, false},
                      HtmlCase{"<br>only an opening tag", std::nullopt, false},
                      HtmlCase{"a < b and c > d", std::nullopt, false},
                      HtmlCase{"</a title=\"x>y\">", std::nullopt, true}, HtmlCase{"", std::nullopt, false},
                      HtmlCase{"<p>Hello</p>", "", false}, HtmlCase{"<b>bold", "<b>", true},
                      HtmlCase{"<B>bold", "<b>", false}, HtmlCase{"line\n</p>", "^</p>", false},
                      HtmlCase{"<p>x</p>", "([unclosed", true},
                      // A pattern that backtracks past the engine's limit falls back to the built-in one.
                      HtmlCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab</p>", "(a+)+$", true}),
    testsupport::namedBy([](const HtmlCase &c) {
        // Naming the pattern as well keeps apart rows that share a text, such as the two with
        // "<p>Hello</p>".
        return c.pattern ? c.text + std::string(" matching ") + *c.pattern : std::string(c.text);
    }));

TEST(ContainsHtmlConfigured, UsesTheConfiguredPattern)
{
    app::RemoteConfig &config = app::RemoteConfig::instance();
    // The instance is shared by the whole process, so settings left by other code are cleared
    // before the built-in pattern is tested.
    config.reset();
    EXPECT_TRUE(app::containsHtml(QStringLiteral("<i>x</i>")));
    // The key is present with an empty value, which is not the same as a missing key: the built-in
    // pattern is not used as a fallback.
    config.replace({{QStringLiteral("html_check_regex"), QString()}});
    EXPECT_FALSE(app::containsHtml(QStringLiteral("<i>x</i>"))) << "an empty configured pattern finds nothing";
    // The text tested next holds no HTML tag, so a match can come only from the configured
    // pattern.
    config.replace({{QStringLiteral("html_check_regex"), QStringLiteral("\\[b\\]")}});
    EXPECT_TRUE(app::containsHtml(QStringLiteral("[b]bold")));
    // Calls without a pattern elsewhere in this process would otherwise go on using "[b]".
    config.reset();
}

// ---- formatByteSize --------------------------------------------------------------------------------

struct SizeCase {
    // A double holds the counts beyond 64 bits, such as 1024^8 = 2^80, and lets fractions and
    // negative counts be passed in.
    double bytes;
    const char *expected;
};

class FormatByteSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormatByteSize, RoundsAndCarries)
{
    EXPECT_EQ(app::formatByteSize(GetParam().bytes), QString::fromLatin1(GetParam().expected))
        << std::fixed << GetParam().bytes;
}

// Halves round up: 1536 / 1024 = 1.5 gives 2 KB, while 1535 stays at 1 KB. Rounding can reach the
// next unit: 1048575 / 1024 is just under 1024, rounds to 1024 KB and is carried to 1 MB.
INSTANTIATE_TEST_SUITE_P(
    Counts, FormatByteSize,
    ::testing::Values(SizeCase{0, "0 B"}, SizeCase{1, "1 B"}, SizeCase{1023, "1023 B"}, SizeCase{1024, "1 KB"},
                      SizeCase{1536, "2 KB"}, SizeCase{1535, "1 KB"}, SizeCase{1023 * 1024.0, "1023 KB"},
                      SizeCase{1048575, "1 MB"}, SizeCase{1048576, "1 MB"}, SizeCase{1073741824, "1 GB"},
                      SizeCase{1073741823, "1 GB"}, SizeCase{5.5 * 1099511627776.0, "6 TB"},
                      // Fractions of a byte are dropped: below one byte there is nothing to show.
                      SizeCase{0.5, "0 B"}, SizeCase{1.9, "1 B"}, SizeCase{-5, "0 B"},
                      // Beyond the largest unit the count stays in it.
                      SizeCase{std::pow(1024.0, 8), "1 YB"}, SizeCase{std::pow(1024.0, 9), "1024 YB"}),
    testsupport::namedBy([](const SizeCase &c) {
        char text[64];
        // "%g" keeps six digits and would name both 1048575 and 1048576 "1.04858e+06". Whole
        // counts are therefore written in full; the longest, 1024^9, has 28 digits and fits the
        // buffer.
        std::snprintf(text, sizeof text, c.bytes == std::floor(c.bytes) ? "%.0f" : "%g", c.bytes);
        return std::string(text);
    }));

// ---- deviceModelName -------------------------------------------------------------------------------

TEST(DeviceModelName, TellingRowsAndTheFallback)
{
    // Several identifiers may share one name, as the three iPhone 4 rows do. Matching respects
    // case: "iphone1,1" is not found below and comes back unchanged, as does an empty text.
    const std::pair<const char *, const char *> rows[] = {
        {"iPhone1,1", "iPhone"},
        {"iPhone3,1", "iPhone 4"},
        {"iPhone3,2", "iPhone 4"},
        {"iPhone3,3", "iPhone 4"},
        {"iPhone8,4", "iPhone SE (1st generation)"},
        {"iPhone10,3", "iPhone X"},
        {"iPhone14,6", "iPhone SE (3rd generation)"},
        {"iPhone17,4", "iPhone 16 Plus"},
        {"iPad1,1", "iPad"},
        {"iPad2,5", "iPad mini"},
        {"iPad3,1", "iPad (3rd generation)"},
        {"x86_64", "iPhone Simulator"},
        {"arm64", "iPhone Simulator"},
    };
    for (const auto &[identifier, name] : rows)
        EXPECT_EQ(app::deviceModelName(QString::fromLatin1(identifier)), QString::fromLatin1(name)) << identifier;
    // What a Linux machine reports is kept as it is.
    for (const char *identifier : {"MacBookPro99,9", "ThinkPad X1 Carbon Gen 9", "", "iphone1,1"})
        EXPECT_EQ(app::deviceModelName(QString::fromLatin1(identifier)), QString::fromLatin1(identifier));
}

// ---- text forms and record equality ----------------------------------------------------------------

TEST(TextForms, ValuesListsAndMaps)
{
    EXPECT_EQ(app::textForm(QVariant()), "null");
    EXPECT_EQ(app::textForm(true), "true");
    EXPECT_EQ(app::textForm(42), "42");
    // A whole double keeps its ".0", which is what separates it from the int 2 in text form.
    EXPECT_EQ(app::textForm(2.0), "2.0");
    EXPECT_EQ(app::textForm(0.25), "0.25");
    EXPECT_EQ(app::textForm(QStringList{"a", "b"}), "[a, b]");
    QVariantMap nested{{"k", QVariantList{1, QVariant()}}};
    QVariantMap map{{"id", "p1"}, {"nested", nested}};
    // Nested values follow the same rules, so the invalid variant inside the list is written as
    // null. QVariantMap sorts its keys, which makes the order in the text predictable.
    EXPECT_EQ(app::textForm(map), "{id: p1, nested: {k: [1, null]}}");
}

TEST(TextForms, RecordForms)
{
    const QVariantMap json{{"id", 7}};
    // The word in the text is not always the name of the kind: an Access is written as "Order",
    // and a User wraps its map in "data:".
    EXPECT_EQ(app::recordTextForm(app::RecordKind::Access, json), "Order {id: 7}");
    EXPECT_EQ(app::recordTextForm(app::RecordKind::Node, json), "Node {id: 7}");
    EXPECT_EQ(app::recordTextForm(app::RecordKind::Plan, json), "Plan {id: 7}");
    EXPECT_EQ(app::recordTextForm(app::RecordKind::User, json), "User { data: {id: 7}}");
}

TEST(RecordEquality, SameKindAndIdentity)
{
    using app::RecordKind;
    // The first two share an id and differ in price, the third has the same price under another
    // id. Together they show that the id decides and the price does not.
    const QVariantMap cheap{{"id", "p1"}, {"price", 100}};
    const QVariantMap dear{{"id", "p1"}, {"price", 900}};
    const QVariantMap other{{"id", "p2"}, {"price", 100}};
    EXPECT_TRUE(app::sameRecord(RecordKind::Plan, cheap, RecordKind::Plan, dear));
    EXPECT_FALSE(app::sameRecord(RecordKind::Plan, cheap, RecordKind::Plan, other));
    EXPECT_FALSE(app::sameRecord(RecordKind::Plan, cheap, RecordKind::Access, cheap)) << "a plan never equals an order";
    // Coupons are told apart by "code" and store credits by "number", as neither map has an id
    // here. The "off" value on one side alone does not matter.
    EXPECT_TRUE(app::sameRecord(RecordKind::Coupon, {{"code", "X1"}, {"off", 1}}, RecordKind::Coupon, {{"code", "X1"}}));
    EXPECT_TRUE(app::sameRecord(RecordKind::StoreCredit, {{"number", "9"}}, RecordKind::StoreCredit, {{"number", "9"}}));
    EXPECT_FALSE(app::sameRecord(RecordKind::WithdrawalOption, {{"id", 1}}, RecordKind::WithdrawalOption, {{"id", 2}}));
}

// ---- resolveAliasAsset -----------------------------------------------------------------------------

TEST(ResolveAliasAsset, FallsBackToTheAppIcon)
{
    EXPECT_EQ(test::runTask(app::resolveAliasAsset(app::noAssets(), QStringLiteral("assets/{{source}}/logo.png"))),
              "assets/images/icon.png");

    // Declared before the fake because its answer function keeps a reference to this object and
    // writes the received options into it.
    app::AssetOptions seen;
    test::FakeAssets assets;
    // Stands in for the asset lookup: a template with "missing" finds nothing, any other gets its
    // source filled in, "mirrow" when none was given.
    assets.answer = [&](const QString &tmpl, const app::AssetOptions &options) -> std::optional<QString> {
        seen = options;
        if (tmpl.contains("missing"))
            return std::nullopt;
        return QString(tmpl).replace("{{source}}", options.source.value_or("mirrow"));
    };
    app::AssetOptions options;
    options.source = QStringLiteral("partner");
    EXPECT_EQ(test::runTask(app::resolveAliasAsset(assets, QStringLiteral("assets/{{source}}/logo.png"), options)),
              "assets/partner/logo.png");
    // The caller's options must reach the lookup unchanged.
    EXPECT_EQ(seen.source, options.source);
    // A lookup that finds nothing ends in the same icon as having no assets at all.
    EXPECT_EQ(test::runTask(app::resolveAliasAsset(assets, QStringLiteral("assets/missing.png"))),
              "assets/images/icon.png");
}

// ---- deleteFileWithRetry ---------------------------------------------------------------------------

TEST(DeleteFileWithRetry, DeletesAndIgnoresMissingFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("leftover.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    test::runTask(app::deleteFileWithRetry(path));
    EXPECT_FALSE(QFile::exists(path));
    test::runTask(app::deleteFileWithRetry(path));  // nothing there: nothing to do
}

TEST(DeleteFileWithRetry, GivesUpQuietlyAfterSixAttempts)
{
    // A folder with content cannot be deleted as a file, whoever runs the test.
    QTemporaryDir dir;
    const QString path = dir.filePath("busy");
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    QElapsedTimer timer;
    timer.start();
    // Five retries follow the first attempt, with 40 ms before each, so about 200 ms pass. The
    // check asks for 190 to allow for timers that fire slightly early.
    test::runTask(app::deleteFileWithRetry(path, 5, 40ms));
    EXPECT_GE(timer.elapsed(), 5 * 40 - 10) << "five pauses between six attempts";
    // Giving up raises no error, and the folder is left in place.
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(DeleteFileWithRetry, StopsOnceTheFileIsGone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("busy");
    // The content makes the first attempt fail, so that there is a pause in which the folder can
    // vanish.
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    // Someone else removes it during the pauses: the next attempt finds nothing and ends the retries.
    QTimer::singleShot(60ms, [&] { QDir(path).removeRecursively(); });
    QElapsedTimer timer;
    timer.start();
    // The removal is due at 60 ms, inside the first pause of 200 ms, and it needs the event loop
    // to run during the wait. The second attempt then finds nothing, so the call ends after about
    // 200 ms, far below the 1000 ms that all five pauses would take.
    test::runTask(app::deleteFileWithRetry(path, 5, 200ms));
    EXPECT_LT(timer.elapsed(), 5 * 200) << "no attempts after the file went";
    EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
