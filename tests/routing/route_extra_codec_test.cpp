/*
 * Checks that encodeRouteExtra reduces a route's extra to plain values and that decodeRouteExtra
 * rebuilds it. Records travel as maps with a __type entry and come back through the registered
 * readers, callbacks do not survive encoding, and simple values pass through both ways. Both
 * functions walk into maps and lists and throw once the nesting goes too deep. The record registry
 * is shared between tests, so the fixture fills it before each of its tests.
 */
#include <gtest/gtest.h>

#include "core/router/route_callbacks.h"
#include "core/router/route_extra_codec.h"
#include "routing_fakes.h"

using namespace mirrow;
using app::decodeRouteExtra;
using app::encodeRouteExtra;

namespace {

class RouteExtraCodecTest : public ::testing::Test {
protected:
    void SetUp() override { test::registerTestRecords(); }
    // Finishes at once and ignores its argument, because the tests need just a value of the
    // callback type and never call it.
    static QVariant loginCallback()
    {
        return QVariant::fromValue(app::LoginCallback{[](std::optional<QString>) -> QCoro::Task<> { co_return; }});
    }
};

TEST_F(RouteExtraCodecTest, CallbacksAreLeftOutOfMapsAndBecomeNoneInLists)
{
    const QVariantMap device{{"name", "Mac"}};
    const QVariantMap extra{{"tokens", QVariantList{device}}, {"login", loginCallback()}};
    // The login key is gone altogether and is not kept with an invalid value.
    EXPECT_EQ(encodeRouteExtra(extra), QVariant(QVariantMap{{"tokens", QVariantList{device}}}));

    // In a list, dropping the callback would move the later elements. An invalid variant takes its
    // place, so the size stays 2 and the number 1 stays at index 1.
    const QVariantList encoded = encodeRouteExtra(QVariantList{loginCallback(), 1}).toList();
    ASSERT_EQ(encoded.size(), 2);
    EXPECT_FALSE(encoded.at(0).isValid());
    EXPECT_EQ(encoded.at(1), 1);

    EXPECT_FALSE(encodeRouteExtra(QVariant::fromValue(app::TextCallback{[](const QString &) {}})).isValid());
}

TEST_F(RouteExtraCodecTest, RecordsRoundTripThroughTheirTaggedForms)
{
    const QVariant credit = encodeRouteExtra(QVariant::fromValue(test::TestCredit{"GIFT-1", 500}));
    EXPECT_EQ(credit.toMap().value("__type"), "StoreCredit");
    EXPECT_EQ(credit.toMap().value("code"), "GIFT-1");
    // The tag picks the reader, so decoding needs no hint about the expected type.
    const auto creditBack = decodeRouteExtra(credit).value<test::TestCredit>();
    EXPECT_EQ(creditBack.code, "GIFT-1");
    EXPECT_EQ(creditBack.amount, 500);

    const QVariant phone = encodeRouteExtra(QVariant::fromValue(test::TestPhone{"5550100", "+1", "US"}));
    EXPECT_EQ(phone.toMap(), (QVariantMap{{"__type", "PhoneNumber"}, {"phoneNumber", "5550100"}, {"dialCode", "+1"},
                                          {"isoCode", "US"}}));
    const auto phoneBack = decodeRouteExtra(phone).value<test::TestPhone>();
    EXPECT_EQ(phoneBack.number, "5550100");
    EXPECT_EQ(phoneBack.isoCode, "US");

    // Missing entries take the reader's defaults.
    const auto bare = decodeRouteExtra(QVariantMap{{"__type", "PhoneNumber"}}).value<test::TestPhone>();
    // The fields are optional and stay unset, which is not the same as holding an empty text.
    EXPECT_FALSE(bare.number.has_value());
    EXPECT_FALSE(bare.dialCode.has_value());
}

TEST_F(RouteExtraCodecTest, NestedRecordsAreTaggedAndComeBackBesidePlainMaps)
{
    const QVariantMap extra{{"currentOrder", QVariant::fromValue(test::TestAccess{"A1", "enable"})},
                            {"payment", QVariantMap{{"oid", "A1"}}}};
    const QVariantMap encoded = encodeRouteExtra(extra).toMap();
    EXPECT_EQ(encoded.value("currentOrder").toMap().value("__type"), "Access");
    EXPECT_EQ(encoded.value("payment"), QVariant(QVariantMap{{"oid", "A1"}}));

    const QVariantMap decoded = decodeRouteExtra(encoded).toMap();
    // The stored type is asserted first, because value<T>() on another type would return a default
    // record instead of failing.
    ASSERT_EQ(decoded.value("currentOrder").metaType(), QMetaType::fromType<test::TestAccess>());
    EXPECT_EQ(decoded.value("currentOrder").value<test::TestAccess>().oid, "A1");
    EXPECT_EQ(decoded.value("payment"), QVariant(QVariantMap{{"oid", "A1"}}));
}

TEST_F(RouteExtraCodecTest, AnUnknownTagStaysAnOrdinaryEntryWhileItsEntriesAreDecoded)
{
    const QVariantMap tagged{{"__type", "PhoneNumber"}, {"phoneNumber", "1"}, {"dialCode", "+44"}, {"isoCode", "GB"}};
    // No record answers to "Coupon", so the outer map keeps its __type entry like any other.
    // Decoding still goes on into owner and turns that map into a phone record.
    const QVariantMap decoded = decodeRouteExtra(QVariantMap{{"__type", "Coupon"}, {"owner", tagged}}).toMap();
    EXPECT_EQ(decoded.value("__type"), "Coupon");
    ASSERT_EQ(decoded.value("owner").metaType(), QMetaType::fromType<test::TestPhone>());
    EXPECT_EQ(decoded.value("owner").value<test::TestPhone>().dialCode, "+44");
}

TEST_F(RouteExtraCodecTest, AKnownTagWhoseRecordIsNotBuiltStaysAPlainMap)
{
    app::unregisterRouteRecord(app::kAccessTag);
    const QVariantMap tagged{{"__type", "Access"}, {"oid", "A1"}};
    EXPECT_EQ(decodeRouteExtra(tagged), QVariant(tagged));
    // Puts the removed reader back, since the registry outlives this test.
    test::registerTestRecords();
}

TEST_F(RouteExtraCodecTest, PlainValuesComeBackUnchangedBothWays)
{
    const QVariantList values{QVariant(42), QVariant(2.5), QVariant(QStringLiteral("text")), QVariant(true),
                              QVariant(QStringLiteral(""))};
    for (const QVariant &value : values) {
        EXPECT_EQ(encodeRouteExtra(value), value) << value.toString().toStdString();
        EXPECT_EQ(decodeRouteExtra(value), value) << value.toString().toStdString();
    }
    EXPECT_FALSE(encodeRouteExtra(QVariant()).isValid());
    EXPECT_FALSE(decodeRouteExtra(QVariant()).isValid());
    // A string list is the one value here that changes its form: it is encoded as a general list
    // with the same texts in the same order.
    EXPECT_EQ(encodeRouteExtra(QStringList{"a", "b"}), QVariant(QVariantList{"a", "b"}));
}

}  // namespace

namespace {

// A map holding a list holding a map … `levels` containers deep, a text at the bottom.
QVariant nested(int levels)
{
    QVariant value = QStringLiteral("bottom");
    // Builds from the inside out: even steps wrap in a map, odd steps in a list. For three levels
    // the result is a map holding a list holding a map with the text.
    for (int i = 0; i < levels; ++i)
        value = i % 2 ? QVariant(QVariantList{value}) : QVariant(QVariantMap{{"next", value}});
    return value;
}

TEST(RouteExtraNesting, DecodingAndEncodingStopAtTheDepthBoundWithAClearError)
{
    const int bound = app::RouteExtraCodec::kMaxDepth;
    // Nesting of exactly kMaxDepth levels is still accepted in both directions; the limit is
    // inclusive.
    EXPECT_EQ(decodeRouteExtra(nested(bound)), nested(bound));
    EXPECT_EQ(encodeRouteExtra(nested(bound)), nested(bound));
    // One depth lies just past the bound, 66 for a bound of 64, and one far beyond it. Both must
    // end in the same error, however much nesting is left.
    for (const int levels : {bound + 2, 5000}) {
        try {
            decodeRouteExtra(nested(levels));
            // Reached only if decoding returned without throwing, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << levels << " levels decoded";
        } catch (const app::RouteExtraDecodeError &error) {
            EXPECT_STREQ(error.what(), "route extra nested deeper than 64 levels");
        }
        // Encoding reports excess depth with the decode error type as well, so a caller can catch
        // one type for both directions.
        EXPECT_THROW(encodeRouteExtra(nested(levels)), app::RouteExtraDecodeError) << levels;
    }
}

}  // namespace
