// The request's wire form: compact JSON, signatures, URL encoding and the fields a request carries. The
// fake service's own reading of the rules (tools/fake-service) is the independent check: what it accepts is
// what the real service would re-compute.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSize>

#include "api/compact_json.h"
#include "api/field_map.h"
#include "api/reply_body.h"
#include "api/request_builder.h"
#include "api/request_signer.h"
#include "api/url_building.h"
#include "fake_json.h"
#include "wire_check.h"
#include "support/case_names.h"

using namespace mirrow::app;
namespace fake = mirrow::fake;

namespace {

// Checks the exact text of requests and the reading of reply bodies without sending anything. A
// request's fields are merged, stamped with the time, written as compact JSON or as a query, and
// signed over that text, so one differing byte or a changed field order would break the signature.
// Results are therefore compared byte for byte and also handed to the fake service's own parser
// and signature check. The later tests go the other way and turn body texts, charsets and dates
// into values.
QString fromUtf8(const char *text) { return QString::fromUtf8(text); }

struct JsonCase {
    const char *name;
    QVariant value;
    const char *expected;
};

class CompactJsonWriting : public ::testing::TestWithParam<JsonCase> {};

TEST_P(CompactJsonWriting, WritesExactlyWhatTheServiceRecomputes)
{
    EXPECT_EQ(compactJson(GetParam().value), QByteArray(GetParam().expected)) << GetParam().name;
}

// Two cases fix a choice that is easy to lose: 3.0 keeps its ".0" and does not become 3, and a
// FieldMap keeps the order z, a, while a QJsonObject comes out sorted as a, b. Slashes and
// non-ASCII characters stay unescaped, but a lone surrogate has no valid UTF-8 form and is written
// as an escape.
INSTANTIATE_TEST_SUITE_P(
    Values, CompactJsonWriting,
    ::testing::Values(
        JsonCase{"null", QVariant(), "null"},
        JsonCase{"nullptr", QVariant::fromValue(nullptr), "null"},
        JsonCase{"bool", true, "true"},
        JsonCase{"int", 42, "42"},
        JsonCase{"negative long", QVariant::fromValue<qint64>(-1700000000000LL), "-1700000000000"},
        JsonCase{"real", 1.5, "1.5"},
        JsonCase{"whole real stays real", 3.0, "3.0"},
        JsonCase{"slash and non-ASCII unescaped", fromUtf8("a/b é 中 😀"), "\"a/b é 中 😀\""},
        JsonCase{"short escapes", QString::fromLatin1("\"\\\b\t\n\f\r"), R"("\"\\\b\t\n\f\r")"},
        JsonCase{"other controls as \\u00xx", QString(QChar(0x01)) + QChar(0x1f), R"("\u0001\u001f")"},
        JsonCase{"DEL is not a control", QString(QChar(0x7f)), "\"\x7f\""},
        JsonCase{"lone surrogate escaped", QString(QChar(0xD800)), R"("\ud800")"},
        JsonCase{"list", QVariantList{1, QStringLiteral("x"), QVariant()}, R"([1,"x",null])"},
        JsonCase{"nested field map keeps its order",
                 QVariant::fromValue(FieldMap{{"z", 1}, {"a", QVariantList{}}}), R"({"z":1,"a":[]})"},
        JsonCase{"json object", QJsonObject{{"b", 2}, {"a", QJsonArray{true}}}, R"({"a":[true],"b":2})"}), testsupport::ByName{});

TEST(CompactJson, ValueWithoutJsonFormRaises)
{
    // NaN and a QSize have no JSON form. They raise an error and are not written as null, which
    // would put a wrong value into a signed body.
    EXPECT_THROW(compactJson(QVariant(std::nan(""))), JsonWriteError);
    EXPECT_THROW(compactJson(QVariant(QSize(1, 2))), JsonWriteError);
}

TEST(CompactJson, SortsTopLevelKeysByUtf16CodeUnitsLikeTheService)
{
    // U+1F600 is D83D DE00 in UTF-16 and so sorts before U+FF46; in UTF-8 bytes it would sort after.
    const FieldMap fields{{fromUtf8("ｆ"), 1},   {fromUtf8("😀"), 2}, {"b", 3}, {"B", 4},
                          {"nested", QVariant::fromValue(FieldMap{{"y", 1}, {"x", 2}})}, {"a", 5}};
    // Only the top level is sorted; the nested map keeps y before x. Capital B (0x42) comes before
    // a (0x61).
    const QByteArray ours = compactJsonSortedKeys(fields);
    EXPECT_EQ(ours, QByteArray(R"({"B":4,"a":5,"b":3,"nested":{"y":1,"x":2},"😀":2,"ｆ":1})"));

    // The fake service parses the unsorted text and sorts it with its own code, so both sides must
    // reach the same bytes independently.
    auto parsed = fake::parseJson(compactJson(fields).toStdString());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(fake::writeJsonSortedKeys(*parsed), ours.toStdString());
}

TEST(Signing, MapFormReplacesTheCallersTimestampInPlaceAndSignsTheSortedFields)
{
    FieldMap fields{{"b", 1}, {"timestamp", "old"}, {"a", "x/y"}};
    // The call changes the map it is given: "old" becomes 1700000000000 and keeps its place
    // between b and a. The digest is only returned, and the caller has to insert it.
    const QString digest = signRequest(fields, 1700000000000);

    EXPECT_EQ(fields.keys(), (QStringList{"b", "timestamp", "a"}));
    EXPECT_EQ(fields.value("timestamp").toLongLong(), 1700000000000);
    // The signed text is the sorted JSON followed directly by the constant. It holds no "sign"
    // field, since that is added only afterwards.
    const QByteArray expectedText =
        QByteArray(R"({"a":"x/y","b":1,"timestamp":1700000000000})") + SigningValues::defaultConstant();
    EXPECT_EQ(digest, md5HexOfBytes(expectedText));
    EXPECT_EQ(digest.size(), 32);

    // Inserted after signing, so the check has to leave this field out when it computes the digest
    // again.
    fields.insert("sign", digest);
    auto parsed = fake::parseJson(compactJson(fields).toStdString());
    std::string why;
    EXPECT_TRUE(fake::bodySignatureValid(*parsed, fake::SigningValues{}, &why)) << why;
}

TEST(Signing, TextFormCoversThePathAndQueryWithDigitsAndAmpersandsSubstituted)
{
    // The text form returns only the part to append. The timestamp belongs to the signed text, so
    // it is added before the substitution and the hash.
    const QString suffix = signRequest(QStringLiteral("/light/dispatch/v2?cmd=status&app=vesk"), 1700000000123);
    ASSERT_TRUE(suffix.startsWith(QStringLiteral("&timestamp=1700000000123&sign=")));
    // "&" → "*", 0 → "!", 1 → "@", 2 → "#", 3 → "$", 7 → ")".
    const QString substituted = QStringLiteral("/light/dispatch/v#?cmd=status*app=vesk*timestamp=@)!!!!!!!!@#$");
    // The substitution covers the whole text and not just the timestamp: the 2 in "v2" turns into
    // "#" too.
    EXPECT_EQ(substituteForQuerySignature(QStringLiteral("/light/dispatch/v2?cmd=status&app=vesk&timestamp=1700000000123"),
                                          QString::fromLatin1(SigningValues::defaultQueryTable())),
              substituted);
    // The 6 skips the length of "&sign=", which leaves the bare digest.
    EXPECT_EQ(suffix.mid(suffix.indexOf("&sign=") + 6), md5Hex(substituted));

    // A path without a query starts its suffix with "?", one that already has a query with "&".
    EXPECT_TRUE(signRequest(QStringLiteral("/api/v3/ping"), 5).startsWith(QStringLiteral("?timestamp=5&sign=")));
}

TEST(Signing, Md5HexOfNoneIsEmpty)
{
    // A missing value is not hashed at all and gives an empty result.
    EXPECT_EQ(md5Hex(std::nullopt), QString());
    EXPECT_EQ(md5Hex(QStringLiteral("")), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

// One text with its two encodings: as a whole path, and as a single value inside a query.
struct EncodingCase {
    const char *name;
    const char *text;
    const char *asPath;
    const char *asComponent;
};

class PercentEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(PercentEncoding, KeepsOnlyTheAllowedCharacters)
{
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(percentEncodePath(text), QString::fromLatin1(GetParam().asPath));
    EXPECT_EQ(percentEncodeQueryComponent(text), QString::fromLatin1(GetParam().asComponent));
}

// The two forms differ in five marks: # & + = ? stay in a path but are escaped in a query value,
// where they would end it or change its meaning. The percent sign is escaped in both, so text that
// looks encoded is not decoded by mistake. Other characters are escaped by their UTF-8 bytes, so é
// becomes %C3%A9.
INSTANTIATE_TEST_SUITE_P(
    Texts, PercentEncoding,
    ::testing::Values(EncodingCase{"path", "/api/v3/node/get", "/api/v3/node/get", "/api/v3/node/get"},
                      EncodingCase{"allowed_marks", "!#$&'()*+,-./:;=?@_~", "!#$&'()*+,-./:;=?@_~", "!%23$%26'()*%2B,-./:;%3D%3F@_~"},
                      EncodingCase{"other_marks", "% \"<>[]\\^`{|}", "%25%20%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D",
                                   "%25%20%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
                      EncodingCase{"non_ascii", "é😀", "%C3%A9%F0%9F%98%80", "%C3%A9%F0%9F%98%80"}),
    testsupport::ByName{});

TEST(UrlHelpers, SeparatorPortSuffixAndJoinedQueries)
{
    EXPECT_EQ(querySeparator("/a"), "?");
    EXPECT_EQ(querySeparator("/a?b=1"), "&");
    // A port that is the default of its scheme is left out. tcp has no default here, so 637 is
    // written.
    EXPECT_EQ(portSuffix(QUrl("https://h.test")), "");
    EXPECT_EQ(portSuffix(QUrl("https://h.test:443")), "");
    EXPECT_EQ(portSuffix(QUrl("http://h.test:80")), "");
    EXPECT_EQ(portSuffix(QUrl("tcp://h.test:637")), ":637");
    EXPECT_EQ(portSuffix(QUrl("https://h.test:8443")), ":8443");

    const FieldMap query{{"name", "a&b=c"}, {"none", QVariant()}, {"flag", true}, {"n", 7}};
    // A null value is still sent, as the text "null". The & and = inside the name become %26 and
    // %3D, so they cannot split it.
    EXPECT_EQ(joinQuery(query), "name=a%26b%3Dc&none=null&flag=true&n=7");
    EXPECT_EQ(joinQueryWithPrefix(query, "?"), "?" + joinQuery(query));
    // An empty query gives no prefix either, so no lone "?" is left at the end of an address.
    EXPECT_EQ(joinQueryWithPrefix({}, "?"), "");
    EXPECT_EQ(joinQueryWithPrefix(query, ""), joinQuery(query));
}

// A fixed context so the built requests can be compared byte for byte.
RequestContext fixedContext()
{
    // With the time fixed as well, the same input gives the same signature in every run. The
    // launch fields are left empty for the tests that need them to fill in.
    RequestContext context;
    context.baseUrl = QStringLiteral("https://api.test:8443");
    context.app = QStringLiteral("vesk");
    context.version = QStringLiteral("3.2.0");
    context.lang = QStringLiteral("en");
    context.device = QStringLiteral("dev-1");
    context.channel = QStringLiteral("seo");
    context.nowMs = 1700000000000;
    return context;
}

TEST(PreparedPost, BodyOrderIsParamsCommonLaunchTimestampSign)
{
    RequestContext context = fixedContext();
    context.launchFields = FieldMap{{"source", "web"}, {"lang", "zh_hans"}};
    RequestOptions options;
    options.params = FieldMap{{"token", "t-1"}, {"app", "caller"}};
    // The language is given three times: "en" in the context, "de" here and "zh_hans" in the
    // launch fields, which win.
    options.language = QStringLiteral("de");

    // The path has no leading slash; the builder adds one between the base and the path.
    const PreparedRequest prepared = preparePost(QStringLiteral("api/v3/user/get"), options, context);

    EXPECT_EQ(prepared.url, "https://api.test:8443/api/v3/user/get");
    EXPECT_EQ(prepared.base, "https://api.test:8443");
    // A replaced field keeps its first position, so app stays second although its value now comes
    // from the context. Timestamp and sign come last, because the signature has to cover
    // everything before it.
    EXPECT_EQ(prepared.fields.keys(), (QStringList{"token", "app", "version", "lang", "platform", "device", "channel",
                                                   "source", "timestamp", "sign"}));
    EXPECT_EQ(prepared.fields.value("app").toString(), "vesk");     // common fields replace in place
    EXPECT_EQ(prepared.fields.value("lang").toString(), "zh_hans");  // launch fields win over both
    ASSERT_TRUE(prepared.body);
    auto parsed = fake::parseJson(prepared.body->toStdString());
    ASSERT_TRUE(parsed);
    std::string why;
    EXPECT_TRUE(fake::bodySignatureValid(*parsed, fake::SigningValues{}, &why)) << why;
    EXPECT_FALSE(fake::missingCommonField(*parsed));
}

TEST(PreparedPost, NothingToSendMeansNoBody)
{
    RequestOptions options;
    options.addCommon = false;
    options.sign = false;
    const PreparedRequest prepared = preparePost(QStringLiteral("/api/v3/x"), options, fixedContext());
    // With no params, common fields or signature the body is none, which is not the same as an
    // empty object.
    EXPECT_FALSE(prepared.body.has_value());
}

TEST(PreparedPost, AbsolutePathWithBaseOverrideCutsTheBaseOff)
{
    RequestOptions options;
    // The path already begins with the override. It is cut off before the parts are joined, or the
    // address would hold the base twice. The base of the context is not used.
    options.absoluteUrl = true;
    options.baseOverride = QStringLiteral("tcp://10.0.0.1:637");
    const PreparedRequest prepared =
        preparePost(QStringLiteral("tcp://10.0.0.1:637/api/v3/ping"), options, fixedContext());
    EXPECT_EQ(prepared.base, "tcp://10.0.0.1:637");
    EXPECT_EQ(prepared.url, "tcp://10.0.0.1:637/api/v3/ping");
}

TEST(LaunchFields, NeverReplaceATokenOrCredentialAndNeverSignForTheRequest)
{
    RequestContext context = fixedContext();
    // The first two clash with fields of the request, which keep their own values. sign and
    // timestamp are set by the builder, so the launch values for them are dropped. Only source
    // gets through.
    context.launchFields = FieldMap{{"token", "stolen"}, {"password", "p"}, {"sign", "forged"},
                                    {"timestamp", "1"}, {"source", "web"}};
    RequestOptions options;
    options.params = FieldMap{{"token", "mine"}, {"password", "secret"}};
    const PreparedRequest post = preparePost(QStringLiteral("/api/v3/user/get"), options, context);
    EXPECT_EQ(post.fields.value("token").toString(), "mine");
    EXPECT_EQ(post.fields.value("password").toString(), "secret");
    EXPECT_EQ(post.fields.value("source").toString(), "web");
    EXPECT_EQ(post.fields.value("timestamp").toLongLong(), 1700000000000);
    auto parsed = fake::parseJson(post.body->toStdString());
    std::string why;
    EXPECT_TRUE(fake::bodySignatureValid(*parsed, fake::SigningValues{}, &why)) << why;

    // The same rule holds for a GET, where the fields are read back from the finished address.
    GetOptions get;
    get.query = FieldMap{{"token", "mine"}};
    const PreparedRequest query = prepareGet(QStringLiteral("/api/v3/user/get"), get, context);
    // Cutting off the base leaves the path and query, which is the form the fake service reads.
    const fake::Json fields = fake::queryFields(query.url.mid(context.baseUrl.size()).toStdString());
    EXPECT_EQ(fields.textOf("token"), "mine");
    EXPECT_EQ(fields.textOf("source"), "web");
    EXPECT_EQ(fields.textOf("password"), "p");  // the request had none: a launch value may add one
}

TEST(PreparedGet, ValuesTypedByAUserCannotAddOrReplaceParameters)
{
    GetOptions options;
    // Written raw, the first value would end at "&" and add a second app parameter, and "#" would
    // cut off the rest. The second looks encoded already: its "%" becomes "%25", so it is read
    // back as "%41 b" and not as "A b".
    options.query = FieldMap{{"name", fromUtf8("a&app=evil#x?y=z+ é")}, {"pass", "%41 b"}};
    const RequestContext context = fixedContext();
    const PreparedRequest prepared = prepareGet(QStringLiteral("/light/dispatch/v2?cmd=signin"), options, context);

    // The path brings its own query, so the first added parameter is joined with "&".
    ASSERT_TRUE(prepared.url.startsWith(context.baseUrl + "/light/dispatch/v2?cmd=signin&name="));
    const std::string target = prepared.url.mid(context.baseUrl.size()).toStdString();
    std::string why;
    EXPECT_TRUE(fake::querySignatureValid(target, fake::SigningValues{}, &why)) << why;

    // Decoded by the fake service's reader, so this shows what the receiving side sees and not
    // what the builder meant.
    const fake::Json fields = fake::queryFields(target);
    std::vector<std::string> keys;
    for (const auto &member : fields.members())
        keys.push_back(member.first);
    // The exact list shows that there is one app field and that nothing from the typed name became
    // a key of its own.
    EXPECT_EQ(keys, (std::vector<std::string>{"cmd", "name", "pass", "app", "version", "lang", "platform", "device",
                                              "channel", "timestamp", "sign"}));
    EXPECT_EQ(fields.textOf("name"), "a&app=evil#x?y=z+ é");
    EXPECT_EQ(fields.textOf("pass"), "%41 b");
    EXPECT_EQ(fields.textOf("app"), "vesk");
}

TEST(PreparedGet, UnsignedWithoutCommonFieldsIsThePathAlone)
{
    GetOptions options;
    options.addCommon = false;
    options.sign = false;
    options.absoluteUrl = true;
    // With nothing to add, the address gets no "?" at the end, but the space in the path is still
    // encoded.
    const PreparedRequest prepared = prepareGet(QStringLiteral("https://x.test/a b"), options, fixedContext());
    EXPECT_EQ(prepared.url, "https://x.test/a%20b");
}

struct BodyCase {
    // The text also names the test case, so each row needs a different one.
    const char *text;
    std::optional<const char *> expectedJson;  // none: parse gives none
};

class ReplyBodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ReplyBodies, BecomeAMap)
{
    const auto parsed = parseReplyBody(QString::fromUtf8(GetParam().text));
    if (!GetParam().expectedJson) {
        // No map at all is a different result from a map that wraps the text.
        EXPECT_FALSE(parsed) << GetParam().text;
        return;
    }
    ASSERT_TRUE(parsed) << GetParam().text;
    EXPECT_EQ(QJsonDocument(*parsed).toJson(QJsonDocument::Compact), QByteArray(*GetParam().expectedJson));
}

// Only a body that starts with "{" and parses completely becomes the map itself. Any other text is
// kept whole as a string under "data": "[1,2]" is not turned into a list, and a space before the
// brace is enough to make " {"a":1}" plain text. An object cut off in the middle is wrapped in the
// same way.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReplyBodies,
    ::testing::Values(BodyCase{"", std::nullopt}, BodyCase{R"({"status":"ok"})", R"({"status":"ok"})"},
                      BodyCase{"[1,2]", R"({"data":"[1,2]"})"}, BodyCase{"42", R"({"data":"42"})"},
                      BodyCase{"<html>", R"({"data":"<html>"})"}, BodyCase{R"( {"a":1})", R"({"data":" {\"a\":1}"})"},
                      BodyCase{R"({"a":)", R"({"data":"{\"a\":"})"}),
    testsupport::namedBy(&BodyCase::text));

TEST(ReplyBodies, LongBodiesGiveTheSameMapAsShortOnes)
{
    // The long form takes raw bytes and a charset name, while the short one takes decoded text.
    // Both must give the same map.
    const QByteArray object = "{\"padding\":\"" + QByteArray(70'000, 'x') + "\"}";
    EXPECT_EQ(parseLongReplyBody(object, "utf-8"), parseReplyBody(QString::fromUtf8(object)));
    const QByteArray list = "[\"" + QByteArray(70'000, 'x') + "\"]";
    EXPECT_EQ(parseLongReplyBody(list, ""), (QJsonObject{{"data", QString::fromUtf8(list)}}));
    // In ISO-8859-1 é is the single byte E9, which is not valid UTF-8 at this place. The right
    // name comes out only if the given charset is used.
    const QByteArray latin1 = "{\"name\":\"caf\xe9\",\"p\":\"" + QByteArray(70'000, 'x') + "\"}";
    EXPECT_EQ(parseLongReplyBody(latin1, "ISO-8859-1")->value("name").toString(), fromUtf8("café"));
    // The quotes around the charset belong to the header's syntax and are removed from the name.
    EXPECT_EQ(charsetOfContentType("application/json; charset=\"ISO-8859-1\""), "ISO-8859-1");
}

TEST(ReplyBodies, DecodeJsonObjectTextAndDates)
{
    EXPECT_EQ(decodeJsonObjectText(QJsonValue("{\"a\":1}")), QJsonValue(QJsonObject{{"a", 1}}));
    // Only a string that holds a JSON object is decoded. Broken JSON, a list in a string and a
    // plain number come back unchanged, so the call needs no check beforehand.
    EXPECT_EQ(decodeJsonObjectText(QJsonValue("{bad")), QJsonValue("{bad"));
    EXPECT_EQ(decodeJsonObjectText(QJsonValue("[1]")), QJsonValue("[1]"));
    EXPECT_EQ(decodeJsonObjectText(QJsonValue(3)), QJsonValue(3));
    EXPECT_TRUE(parseDateOrNull("2024-05-01T10:20:30Z"));
    // Fractions of a second and a numeric offset are accepted as well as the plain form with Z.
    EXPECT_TRUE(parseDateOrNull("2024-05-01T10:20:30.123+08:00"));
    EXPECT_FALSE(parseDateOrNull("yesterday"));
    EXPECT_FALSE(parseDateOrNull(""));
}

}  // namespace
