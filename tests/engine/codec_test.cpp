/*
 * Checks the binary codec for values and, on top of it, the one for method calls and replies. Good
 * values are encoded and decoded again and must keep both type and content, while hand-written
 * bytes that break the format must raise CodecError. Single tests pin down what a round trip
 * cannot show, such as padding, a list type that changes on the way and a value with no encoding.
 */
#include <gtest/gtest.h>

#include <QSize>

#include "method_call.h"
#include "standard_message_codec.h"
#include "support/case_names.h"

using mirrow::engine::CodecError;
using mirrow::engine::MethodResult;
using mirrow::engine::StandardMessageCodec;
using mirrow::engine::StandardMethodCodec;

namespace {

struct RoundTripCase {
    const char *name;
    QVariant value;
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The type is compared apart from the value because QVariant finds an int 7 and a qlonglong 7
// equal; without it, an int64 that came back as int32 would pass.
TEST_P(CodecRoundTrip, DecodesToTheSameKindAndValue)
{
    const QVariant &value = GetParam().value;
    const QVariant back = StandardMessageCodec::decode(StandardMessageCodec::encode(value));
    EXPECT_EQ(back.typeId(), value.typeId()) << GetParam().name;
    EXPECT_EQ(back, value) << GetParam().name;
}

// Puts a null and mixed types inside a list, and a number too large for 32 bits inside an inner
// map, so nested values go through the same type choice as outer ones.
QVariantMap nestedMap()
{
    return {{"a", 1}, {"list", QVariantList{true, 2.5, QString("x"), QVariant()}}, {"inner", QVariantMap{{"k", qlonglong(1) << 40}}}};
}

// The two long strings need wider size fields: 300 does not fit in one byte, and 70000 does not
// fit in two. The byte array gives its length because it begins with a zero byte, where a plain
// literal would end.
INSTANTIATE_TEST_SUITE_P(
    Values, CodecRoundTrip,
    ::testing::Values(RoundTripCase{"null", QVariant()}, RoundTripCase{"true", true}, RoundTripCase{"false", false},
                      RoundTripCase{"int32 min", int(INT32_MIN)}, RoundTripCase{"int32", 42},
                      RoundTripCase{"int64 small", qlonglong(7)}, RoundTripCase{"int64 max", qlonglong(INT64_MAX)},
                      RoundTripCase{"double", 3.25}, RoundTripCase{"negative zero", -0.0},
                      RoundTripCase{"empty string", QString("")}, RoundTripCase{"unicode", QString("连接 ✓")},
                      RoundTripCase{"long string", QString(70000, QChar('z'))},
                      RoundTripCase{"string of 300", QString(300, QChar('y'))},
                      RoundTripCase{"bytes", QByteArray("\x00\x01\xff", 3)},
                      RoundTripCase{"list", QVariantList{1, QString("two"), 3.0}},
                      RoundTripCase{"map", nestedMap()}), testsupport::ByName{});

TEST(Codec, DoubleIsAlignedToEightBytesFromTheStart)
{
    QByteArray out;
    StandardMessageCodec::writeValue(out, QString("ab"));  // tag, size, 2 bytes: 4 bytes
    StandardMessageCodec::writeValue(out, 1.5);            // tag at 4, padding to 8
    // The string takes bytes 0 to 3, the double's tag byte 4, three bytes of padding 5 to 7 and
    // the number 8 to 15. Alignment counts from the start of the buffer, not of the value.
    ASSERT_EQ(out.size(), 16);
    qsizetype offset = 0;
    // Each read moves the offset past its value, so the second starts at the tag at 4 and has to
    // skip the same padding.
    EXPECT_EQ(StandardMessageCodec::readValue(out, offset), QString("ab"));
    EXPECT_EQ(StandardMessageCodec::readValue(out, offset), 1.5);
}

// The encoding has one kind of list, so a QStringList comes back as a QVariantList. That is why it
// is not among the round-trip values, which must keep their type.
TEST(Codec, StringListEncodesAsAList)
{
    const QVariant back = StandardMessageCodec::decode(StandardMessageCodec::encode(QStringList{"a", "b"}));
    EXPECT_EQ(back, QVariant(QVariantList{"a", "b"}));
}

TEST(Codec, RefusesValuesItCannotCarry)
{
    EXPECT_THROW(StandardMessageCodec::encode(QVariant::fromValue(QSize(1, 1))), CodecError);
}

struct MalformedCase {
    const char *name;
    QByteArray bytes;
};

class CodecMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(CodecMalformed, GivesADecodeErrorNotACrash)
{
    EXPECT_THROW(StandardMessageCodec::decode(GetParam().bytes), CodecError) << GetParam().name;
}

// Sizes are explicit because several inputs contain zero bytes. The string case claims 5 bytes and
// has 2, and its literal is split so that "ab" is not read as part of the hex escape. The list
// case claims 65535 items and has none. In the deep one each pair of 0c bytes is a list tag and a
// count of 12, which makes 100 lists inside one another.
INSTANTIATE_TEST_SUITE_P(
    Bytes, CodecMalformed,
    ::testing::Values(MalformedCase{"empty", QByteArray()}, MalformedCase{"unknown tag", QByteArray("\x63", 1)},
                      MalformedCase{"truncated int32", QByteArray("\x03\x01\x02", 3)},
                      MalformedCase{"truncated int64", QByteArray("\x04\x01", 2)},
                      MalformedCase{"string longer than the message", QByteArray("\x07\x05" "ab", 4)},
                      MalformedCase{"huge 32-bit size", QByteArray("\x07\xff\xff\xff\xff\x7f", 6)},
                      MalformedCase{"list count past the end", QByteArray("\x0c\xfe\xff\xff", 4)},
                      MalformedCase{"map with a non-string key", QByteArray("\x0d\x01\x03\x01\x00\x00\x00\x00", 8)},
                      MalformedCase{"trailing bytes", QByteArray("\x00\x00", 2)},
                      MalformedCase{"double without its padding", QByteArray("\x06\x00", 2)},
                      MalformedCase{"deep nesting", QByteArray(200, '\x0c') + QByteArray(1, '\x01')}), testsupport::ByName{});

TEST(MethodCodec, CallAndRepliesRoundTrip)
{
    const auto call = StandardMethodCodec::decodeCall(
        StandardMethodCodec::encodeCall({"set_hive", QVariantMap{{"ip", "1.2.3.4"}}}));
    EXPECT_EQ(call.method, "set_hive");
    EXPECT_EQ(call.arguments.toMap().value("ip"), "1.2.3.4");

    const auto ok = StandardMethodCodec::decodeResult(StandardMethodCodec::encodeResult(MethodResult::success("0")));
    EXPECT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value, "0");

    const auto error = StandardMethodCodec::decodeResult(
        StandardMethodCodec::encodeResult(MethodResult::error("timeout", "no answer", QVariantMap{{"n", 1}})));
    EXPECT_TRUE(error.isError());
    EXPECT_EQ(error.errorCode, "timeout");
    EXPECT_EQ(error.errorMessage, "no answer");
    EXPECT_EQ(error.errorDetails.toMap().value("n"), 1);

    // An empty reply stands for a method nobody handles, so it is a valid result and not a decode
    // error.
    EXPECT_TRUE(StandardMethodCodec::decodeResult({}).isNotImplemented());
    // The first byte of a reply tells success from error, and 2 is neither.
    EXPECT_THROW(StandardMethodCodec::decodeResult(QByteArray("\x02", 1)), CodecError);
}

}  // namespace
