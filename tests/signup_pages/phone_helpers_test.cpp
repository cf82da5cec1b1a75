// The phone-number helpers of the sign-up pages: a route's phone parameters read into a value, dial codes
// to countries, the number field brought to the national part, the country order, and the allowed
// countries of the configuration.
#include <gtest/gtest.h>

#include "ui/signup/phone_countries.h"
#include "core/config/remote_config.h"
#include "core/router/route_args.h"
#include "core/router/route_extra_codec.h"
#include "support/case_names.h"
#include "ui/signup/phone_number_value.h"

namespace mirrow::app {
// Failures print the three texts.
void PrintTo(const PhoneNumberValue &v, std::ostream *out)
{
    *out << "{" << v.phoneNumber.toStdString() << ", " << v.dialCode.toStdString() << ", " << v.isoCode.toStdString() << "}";
}
}  // namespace mirrow::app

namespace mirrow::test {
namespace {

using app::PhoneCountry;
using app::PhoneFieldText;
using app::PhoneNumberValue;

// An empty QVariant stands for a route parameter that is absent, and `std::nullopt` in `expected`
// means no value is built at all, as opposed to a value whose dial code or country is empty.
struct RouteArgsCase {
    const char *name;
    QVariant phone;
    QVariant isoCode;
    QVariant dialCode;
    std::optional<PhoneNumberValue> expected;
};

class PhoneFromRouteArgs : public ::testing::TestWithParam<RouteArgsCase> {};

TEST_P(PhoneFromRouteArgs, FindsTheDialCodeAndCountry)
{
    const RouteArgsCase &c = GetParam();
    EXPECT_EQ(app::phoneNumberFromRouteArgs(c.phone, c.isoCode, c.dialCode), c.expected);
}

// The number outranks the dial code beside it: "+85291234567" with "+86" comes out as "+852" and
// "HK". A dial code counts when the number has no plus, so "13800138000" with "86" joins to
// "+8613800138000". The country is kept even where it does not fit: "+8613800138000" with "JP"
// keeps "JP" and leaves the dial code empty. Without a phone there is no value, whatever country
// and dial code are given.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneFromRouteArgs,
    ::testing::Values(
        RouteArgsCase{"mainland_mobile_alone", "+8613800138000", {}, {}, PhoneNumberValue{"+8613800138000", "+86", "CN"}},
        RouteArgsCase{"hong_kong_number_with_its_country", "+85291234567", "HK", {}, PhoneNumberValue{"+85291234567", "+852", "HK"}},
        RouteArgsCase{"country_in_lower_case", "+85291234567", "hk", {}, PhoneNumberValue{"+85291234567", "+852", "HK"}},
        RouteArgsCase{"national_number_with_dial_code_lacking_plus", "13800138000", {}, "86",
                      PhoneNumberValue{"+8613800138000", "+86", "CN"}},
        RouteArgsCase{"number_given_as_a_number", QVariant(qlonglong(13800138000)), "CN", "+86",
                      PhoneNumberValue{"+8613800138000", "+86", "CN"}},
        RouteArgsCase{"dial_code_of_another_country_is_replaced", "+85291234567", {}, "+86",
                      PhoneNumberValue{"+85291234567", "+852", "HK"}},
        // A calling code several countries share still fits each of them.
        RouteArgsCase{"shared_calling_code_keeps_the_given_country", "+14165550123", "CA", {},
                      PhoneNumberValue{"+14165550123", "+1", "CA"}},
        RouteArgsCase{"shared_calling_code_without_country", "+18685551234", {}, {}, PhoneNumberValue{"+18685551234", "+1", "US"}},
        RouteArgsCase{"national_number_without_dial_code", "13800138000", "CN", {}, PhoneNumberValue{"13800138000", "", "CN"}},
        RouteArgsCase{"number_of_no_country", "+999123456", {}, {}, PhoneNumberValue{"+999123456", "", ""}},
        RouteArgsCase{"country_the_number_is_not_of", "+8613800138000", "JP", {}, PhoneNumberValue{"+8613800138000", "", "JP"}},
        RouteArgsCase{"no_phone", {}, "CN", "+86", std::nullopt},
        RouteArgsCase{"empty_phone", "", "CN", "+86", std::nullopt},
        RouteArgsCase{"phone_already_a_value", QVariant::fromValue(PhoneNumberValue{"+8613800138000", "+86", "CN"}), {}, {},
                      std::nullopt}),
    testsupport::ByName{});

// `isoCode` is `std::nullopt` where the text is not a calling code, so a lookup that fails is told
// apart from one that gives an empty country.
struct DialCodeCase {
    const char *name;
    QString dialCode;
    std::optional<QString> isoCode;
};

class DialCodeToIsoCode : public ::testing::TestWithParam<DialCodeCase> {};

TEST_P(DialCodeToIsoCode, NamesTheCountry)
{
    EXPECT_EQ(app::dialCodeToIsoCode(GetParam().dialCode), GetParam().isoCode);
}

// The whole text has to be a calling code, with or without its plus. "+1868" therefore finds
// nothing, although its first digit alone would give "US": the lookup does not fall back to a
// shorter prefix.
INSTANTIATE_TEST_SUITE_P(Cases, DialCodeToIsoCode,
                         ::testing::Values(DialCodeCase{"with_plus", "+86", "CN"}, DialCodeCase{"without_plus", "852", "HK"},
                                           DialCodeCase{"shared_code_gives_main_country", "+1", "US"},
                                           DialCodeCase{"shared_code_of_russia", "+7", "RU"},
                                           DialCodeCase{"shared_code_of_britain", "+44", "GB"},
                                           DialCodeCase{"unassigned_code", "+999", std::nullopt},
                                           DialCodeCase{"longer_than_a_calling_code", "+1868", std::nullopt},
                                           DialCodeCase{"plus_alone", "+", std::nullopt},
                                           DialCodeCase{"not_digits", "+8a", std::nullopt},
                                           DialCodeCase{"empty", "", std::nullopt}),
                         testsupport::ByName{});

// `typed` is the raw text of the field and `isoCode` the country selected beside it; `expected` is
// the full value made from the two.
struct TypedCase {
    const char *name;
    QString isoCode;
    QString typed;
    PhoneNumberValue expected;
};

class PhoneValueOfTyped : public ::testing::TestWithParam<TypedCase> {};

TEST_P(PhoneValueOfTyped, ReadsTheNationalNumber)
{
    EXPECT_EQ(app::phoneValueOfTyped(GetParam().isoCode, GetParam().typed), GetParam().expected);
}

// The digits are read as a number of the selected country, then its dial code is put in front.
// "07911 123456" under GB loses the blank and the leading 0 and becomes "+447911123456";
// "8613800138000" under CN does not get its 86 twice. A partial "138" already gives "+86138", so
// the value can be reported at each keystroke. Text without digits gives an empty number but keeps
// dial code and country, so the selection survives an empty field.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneValueOfTyped,
    ::testing::Values(TypedCase{"blanks", "CN", "138 0013 8000", {"+8613800138000", "+86", "CN"}},
                      TypedCase{"calling_code_typed", "CN", "8613800138000", {"+8613800138000", "+86", "CN"}},
                      TypedCase{"number_still_being_typed", "CN", "138", {"+86138", "+86", "CN"}},
                      TypedCase{"trunk_prefix", "GB", "07911 123456", {"+447911123456", "+44", "GB"}},
                      TypedCase{"punctuation", "US", "(212) 555-0123", {"+12125550123", "+1", "US"}},
                      TypedCase{"nothing_typed", "HK", "", {"", "+852", "HK"}},
                      TypedCase{"no_digits", "HK", "--", {"", "+852", "HK"}}),
    testsupport::ByName{});

// `caret` counts the characters before the caret in `text`, and `reported` is the value that text
// was read into. `expected` is `std::nullopt` where the field already shows the national part and
// must be left alone.
struct FieldCase {
    const char *name;
    QString text;
    int caret;
    PhoneNumberValue reported;
    std::optional<PhoneFieldText> expected;
};

class CorrectedPhoneField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CorrectedPhoneField, KeepsTheCaretAfterTheSameDigit)
{
    const FieldCase &c = GetParam();
    const auto corrected = app::correctedPhoneField(c.text, c.caret, c.reported);
    // This has to be a fatal check: the lines below dereference `c.expected` whenever a correction
    // came back, which is only valid if both sides hold a value.
    ASSERT_EQ(corrected.has_value(), c.expected.has_value());
    if (corrected) {
        EXPECT_EQ(corrected->text, c.expected->text);
        EXPECT_EQ(corrected->caret, c.expected->caret);
    }
}

const PhoneNumberValue kMainland{"+8613800138000", "+86", "CN"};

// The new caret is the number of kept digits before the old one. In "138 0013 8000" a caret at 5
// has "138 0" before it, four digits, so it lands at 4. Digits dropped from the front do not
// count: in "8613800138000" a caret at 2 stands after the 86 and goes to 0, and in "07911 123456"
// the caret at 12 has eleven digits before it, less the 0, which gives 10. An empty reported
// number clears the field.
INSTANTIATE_TEST_SUITE_P(
    Cases, CorrectedPhoneField,
    ::testing::Values(FieldCase{"already_national", "13800138000", 4, kMainland, std::nullopt},
                      FieldCase{"blanks_caret_at_end", "138 0013 8000", 13, kMainland, PhoneFieldText{"13800138000", 11}},
                      FieldCase{"blanks_caret_inside", "138 0013 8000", 5, kMainland, PhoneFieldText{"13800138000", 4}},
                      FieldCase{"blanks_caret_at_start", " 138 0013 8000", 0, kMainland, PhoneFieldText{"13800138000", 0}},
                      FieldCase{"calling_code_caret_at_end", "8613800138000", 13, kMainland, PhoneFieldText{"13800138000", 11}},
                      FieldCase{"calling_code_caret_after_it", "8613800138000", 2, kMainland, PhoneFieldText{"13800138000", 0}},
                      FieldCase{"trunk_prefix", "07911 123456", 12, {"+447911123456", "+44", "GB"}, PhoneFieldText{"7911123456", 10}},
                      FieldCase{"cleared_number", "12", 2, {"", "+86", "CN"}, PhoneFieldText{"", 0}}),
    testsupport::ByName{});

// `sign` is -1 when `a` belongs before `b` and 0 when the order does not separate them. `listed`
// holds the configured countries in their wanted order and may be empty.
struct OrderCase {
    const char *name;
    PhoneCountry a;
    PhoneCountry b;
    QStringList listed;
    int sign;
};

class CountryOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(CountryOrder, PutsListedCountriesFirst)
{
    const OrderCase &c = GetParam();
    const int result = app::compareCountriesByList(c.a, c.b, c.listed);
    // Just the sign is compared, reduced to -1, 0 or 1, so the comparison may return a result of
    // any size.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
    // Swapping the arguments must flip the sign. A comparison that put both countries first would
    // leave a sort without a defined order.
    const int reverse = app::compareCountriesByList(c.b, c.a, c.listed);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
}

const PhoneCountry kCn{"CN", "+86"};
const PhoneCountry kHk{"HK", "+852"};
const PhoneCountry kUs{"US", "+1"};
const PhoneCountry kGb{"GB", "+44"};
const PhoneCountry kNoDial{"XX", ""};

// A place in the list decides first: with {"HK", "CN"} HK precedes CN, and with {"US"} US precedes
// the unlisted CN. The dial code matters when neither is listed: GB and CN with {"HK"} compare
// "+44" with "+86". An empty dial code gives 0 against "+86".
INSTANTIATE_TEST_SUITE_P(Cases, CountryOrder,
                         ::testing::Values(OrderCase{"both_listed_in_list_order", kHk, kCn, {"HK", "CN"}, -1},
                                           OrderCase{"listed_before_unlisted", kUs, kCn, {"US"}, -1},
                                           OrderCase{"unlisted_by_dial_code_text", kGb, kCn, {"HK"}, -1},
                                           OrderCase{"dial_codes_as_text_not_numbers", kUs, kGb, {}, -1},
                                           OrderCase{"same_country", kCn, kCn, {"CN"}, 0},
                                           OrderCase{"no_dial_code_equals_any", kNoDial, kCn, {}, 0}),
                         testsupport::ByName{});

// The configuration the phone helpers read, set for one case and forgotten after it.
class PhoneConfig : public ::testing::Test {
protected:
    // The configuration is one instance shared by the whole process, so values left in it would
    // reach whichever test runs next.
    void TearDown() override { app::RemoteConfig::instance().reset(); }
    void configure(app::RemoteConfig::Values values) { app::RemoteConfig::instance().replace(std::move(values)); }
};

// A list that is present but empty gives no countries, while an absent key gives every region; the
// two must not be merged.
TEST_F(PhoneConfig, AllowedCountriesAreUpperCasedAndSplit)
{
    struct Case {
        std::optional<QString> configured;
        QStringList allowed;
    };
    // In " us | cn ||" the blanks around the codes are trimmed and the empty pieces after the last
    // bars dropped, which leaves US and CN in the order written.
    const Case cases[] = {
        {QStringLiteral("cn|hk"), {"CN", "HK"}},
        {QStringLiteral(" us | cn ||"), {"US", "CN"}},
        {QString(), {}},
    };
    for (const Case &c : cases) {
        if (c.configured)
            configure({{QStringLiteral("phone_countries"), c.configured}});
        else
            configure({});
        EXPECT_EQ(app::allowedPhoneCountries(), c.allowed) << c.configured.value_or("absent").toStdString();
    }
    // No list configured: every region the phone library knows, mainland China first, the others by dial code.
    configure({});
    const QStringList all = app::allowedPhoneCountries();
    // `first()` on an empty list is undefined, so the test has to stop here if nothing came back.
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first(), "CN");
    // The equal size together with the single CN below shows that mainland China is moved to the
    // front, not added there a second time.
    EXPECT_EQ(all.size(), app::phoneCountries().size());
    EXPECT_EQ(all.count("CN"), 1);
    EXPECT_LT(all.indexOf("US"), all.indexOf("GB")) << "+1 before +44";
    EXPECT_LT(all.indexOf("GB"), all.indexOf("HK")) << "+44 before +852";
}

TEST_F(PhoneConfig, DefaultCountryComesFromTheConfiguration)
{
    // The code is configured in lower case and must come back in upper case, the form the country
    // codes have elsewhere in these values.
    configure({{QStringLiteral("default_iso_code"), QStringLiteral("hk")}});
    EXPECT_EQ(app::defaultPhoneIsoCode(), "HK");
}

TEST(PhoneRestriction, ANumberOfAnotherCountryStartsOnTheFirstAllowedOne)
{
    const PhoneNumberValue us{"+12125550123", "+1", "US"};
    // The US number is dropped, not converted, since it cannot belong to CN; what remains is the
    // first allowed country with its dial code. The parentheses around the braced value keep the
    // macro from splitting it at its commas.
    EXPECT_EQ(app::restrictedToCountries(us, {"CN", "HK"}), (PhoneNumberValue{"", "+86", "CN"}));
    // The value passes unchanged because US is in the list, though not first, and a lower-case
    // entry beside it does no harm. An empty list, as below, sets no limit.
    EXPECT_EQ(app::restrictedToCountries(us, {"cn", "US"}), us);
    EXPECT_EQ(app::restrictedToCountries(us, {}), us);
}

TEST(PhoneValue, NationalPartAndAccountText)
{
    const PhoneNumberValue value{"+8613800138000", "+86", "CN"};
    EXPECT_EQ(value.nationalPart(), "13800138000");
    // The account text is the full number without its plus. With no number there is no account
    // text, which the next line expects as `std::nullopt` and not as an empty string.
    EXPECT_EQ(value.accountText(), "8613800138000");
    EXPECT_EQ(PhoneNumberValue::ofCountry("hk").accountText(), std::nullopt);
    EXPECT_EQ(PhoneNumberValue::ofCountry("hk"), (PhoneNumberValue{"", "+852", "HK"}));
    // Without a dial code there is nothing to cut off, so the national part is the whole number,
    // plus included.
    EXPECT_EQ((PhoneNumberValue{"+85291234567", "", "HK"}).nationalPart(), "+85291234567");
}

// The route table hands the code and register pages a value, from an extra or from a location's texts.
class PhoneRouteRecord : public ::testing::Test {
protected:
    // The record is registered globally under the phone tag, so each test adds it before use and
    // `TearDown` removes it again, leaving the route tables of other tests as they were.
    void SetUp() override { app::registerPhoneNumberRouteRecord(); }
    void TearDown() override { app::unregisterRouteRecord(QString::fromLatin1(app::kPhoneNumberTag)); }
};

// Encoding turns the typed value into a plain map whose "__type" entry names the record. Decoding
// uses that entry to rebuild the same `PhoneNumberValue`, even inside the surrounding map.
TEST_F(PhoneRouteRecord, TravelsThroughTheExtraCodec)
{
    const PhoneNumberValue value{"+85291234567", "+852", "HK"};
    const QVariant encoded = app::encodeRouteExtra(QVariantMap{{"phone", QVariant::fromValue(value)}});
    const QVariantMap plain = encoded.toMap().value("phone").toMap();
    EXPECT_EQ(plain.value("__type").toString(), "PhoneNumber");
    EXPECT_EQ(plain.value("phoneNumber").toString(), "+85291234567");
    const QVariant decoded = app::decodeRouteExtra(encoded).toMap().value("phone");
    EXPECT_EQ(decoded.value<PhoneNumberValue>(), value);
}

TEST_F(PhoneRouteRecord, IsRebuiltFromTheLocationsTexts)
{
    for (const char *route : {"code", "register"}) {
        // `arg()` replaces the lowest-numbered marker, here %1, with the route. The %2 of "%2B"
        // has to survive, as it is the percent-encoded plus of the number; a second `arg()` call
        // would overwrite it.
        const auto state = app::RouteState::forLocation(QStringLiteral("/%1?phone=%2B8613800138000&type=register").arg(route));
        const QVariant phone = app::routePageParameters(QString::fromLatin1(route), state).value("phone");
        EXPECT_EQ(phone.value<PhoneNumberValue>(), (PhoneNumberValue{"+8613800138000", "+86", "CN"})) << route;
    }
    const auto without = app::RouteState::forLocation(QStringLiteral("/code?type=register"));
    // A location without a phone gives an invalid parameter, not an empty `PhoneNumberValue`, so a
    // page can tell that no number was passed.
    EXPECT_FALSE(app::routePageParameters("code", without).value("phone").isValid());
}

}  // namespace
}  // namespace mirrow::test
