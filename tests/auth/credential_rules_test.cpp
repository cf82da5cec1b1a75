/*
 * Checks the rules for typed credentials: forbidden characters, email and phone patterns, phone
 * prefixes, the kind of an account name, verification codes and lengths. Most of these rules read
 * their patterns from RemoteConfig, a store shared by the whole process, so the common fixture
 * resets it around each test and configure() fills it where a test needs other values. Row-driven
 * suites cover the built-in defaults, while the single tests cover changed, empty, broken and
 * unusual patterns. The suites for codes and lengths use no configuration and do without the
 * fixture.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <vector>

#include "api/auth/credential_rules.h"
#include "core/config/remote_config.h"

namespace mirrow::test {
namespace {

using app::RemoteConfig;

// A configured value, or none to leave the key absent (its built-in default applies).
struct Configured {
    const char *key;
    // An empty string is a value of its own, not a missing one: "phone_prepend" set to "" adds no
    // prefix, while leaving the key out gives 86.
    const char *value;
};

// Builds a complete set and hands it over in one step. An empty list is valid and leaves the
// defaults in force, which most PhoneRules rows rely on.
void configure(const std::vector<Configured> &entries)
{
    RemoteConfig::Values values;
    for (const Configured &entry : entries)
        values.insert(QString::fromLatin1(entry.key), QString::fromUtf8(entry.value));
    RemoteConfig::instance().replace(values);
}

// Resets on both sides: before, so that a test starts from the defaults, and after, so that a
// changed pattern does not leak into suites that don't use this fixture.
class CredentialRulesTest : public ::testing::Test {
protected:
    void SetUp() override { RemoteConfig::instance().reset(); }
    void TearDown() override { RemoteConfig::instance().reset(); }
};

struct CheckRow {
    const char *name;
    std::optional<const char *> input;  // none: no text at all
    bool expected;
};

class ForbiddenCharacters : public CredentialRulesTest, public ::testing::WithParamInterface<CheckRow> {};
TEST_P(ForbiddenCharacters, DefaultPatternFindsTheCharacterAnywhere)
{
    // Dereferences the input unchecked, so a row for this suite must have a text; rows without one
    // belong to the email and phone suites, whose functions take an optional.
    EXPECT_EQ(app::hasForbiddenCharacters(QString::fromUtf8(*GetParam().input)), GetParam().expected);
}
// The forbidden characters stand inside, at the start and at the end of the text, so a pattern
// tied to one position would fail. Empty text contains nothing forbidden and passes.
INSTANTIATE_TEST_SUITE_P(Rows, ForbiddenCharacters,
                         ::testing::Values(CheckRow{"semicolon_inside", "a;b", true}, CheckRow{"number_sign", "#start", true},
                                           CheckRow{"ampersand_at_end", "x&", true}, CheckRow{"plain", "alice_01", false},
                                           CheckRow{"other_punctuation", "a.b-c+d@e", false}, CheckRow{"empty", "", false}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

class EmailAddresses : public CredentialRulesTest, public ::testing::WithParamInterface<CheckRow> {};
TEST_P(EmailAddresses, DefaultPattern)
{
    // Keeps "no text" apart from "empty text", since both have rows. The explicit optional is
    // needed because a QString and std::nullopt share no common type for the conditional.
    const std::optional<QString> input =
        GetParam().input ? std::optional<QString>(QString::fromUtf8(*GetParam().input)) : std::nullopt;
    EXPECT_EQ(app::isEmailAddress(input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Rows, EmailAddresses,
    ::testing::Values(CheckRow{"dotted_local_with_plus_tag", "first.last+news@mail.example.com", true},
                      CheckRow{"dashed_domain", "bob@my-host.example", true},
                      CheckRow{"domain_without_dot", "bob@localhost", false},
                      CheckRow{"two_dots_in_a_row", "bob@example..com", false},
                      CheckRow{"empty_local_part", "@example.com", false}, CheckRow{"empty", "", false},
                      CheckRow{"none", std::nullopt, false},
                      // ECMAScript `$` without the multi-line flag matches only at the very end.
                      CheckRow{"trailing_newline", "bob@example.com\n", false},
                      // `\w` is ASCII only without Unicode mode.
                      CheckRow{"non_ascii_letter", "jos\xc3\xa9@example.com", false}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

class PhoneNumbers : public CredentialRulesTest, public ::testing::WithParamInterface<CheckRow> {};
TEST_P(PhoneNumbers, DefaultPattern)
{
    const std::optional<QString> input =
        GetParam().input ? std::optional<QString>(QString::fromUtf8(*GetParam().input)) : std::nullopt;
    EXPECT_EQ(app::isPhoneNumber(input), GetParam().expected);
}
// The bounds are one and sixteen digits; seventeen fail. Spaces and a plus are tolerated, while
// dashes and parentheses are not, even around an otherwise good number.
INSTANTIATE_TEST_SUITE_P(
    Rows, PhoneNumbers,
    ::testing::Values(CheckRow{"one_digit", "1", true}, CheckRow{"sixteen_digits", "1234567890123456", true},
                      CheckRow{"spaced_digits", "138 0013 8000", true}, CheckRow{"plus_and_spaces", "+ 86 138", true},
                      CheckRow{"seventeen_digits", "12345678901234567", false},
                      CheckRow{"dashes", "138-0013-8000", false}, CheckRow{"parentheses", "(138) 0013", false},
                      CheckRow{"empty", "", false}, CheckRow{"none", std::nullopt, false},
                      // `\d` is the ASCII digits only.
                      CheckRow{"arabic_indic_digits", "\xd9\xa1\xd9\xa2\xd9\xa3", false}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// The stripped and the prefixed form are both worked out from the raw input, so one need not be
// the prefix plus the other: with formatting off, "+86 1" stays as it is when stripped but still
// becomes "861" when prefixed.
struct PhoneRow {
    const char *name;
    std::vector<Configured> config;
    const char *input;
    const char *stripped;
    const char *prefixed;
};

class PhoneRules : public CredentialRulesTest, public ::testing::WithParamInterface<PhoneRow> {};
TEST_P(PhoneRules, StripAndPrefix)
{
    configure(GetParam().config);
    const QString input = QString::fromUtf8(GetParam().input);
    EXPECT_EQ(app::stripPhoneNumber(input), QString::fromUtf8(GetParam().stripped));
    EXPECT_EQ(app::phoneWithPrefix(input), QString::fromUtf8(GetParam().prefixed));
}
// By default "+86 1" loses its country code and all non-digits, giving "1", and then gets 86 in
// front: "861". "+7 9" keeps its own code and gets no 86. In configured_country the first
// alternative removes "+44" and the second the spaces, leaving "7700900", which becomes
// "447700900".
INSTANTIATE_TEST_SUITE_P(
    Rows, PhoneRules,
    ::testing::Values(PhoneRow{"plus_prefix_and_space", {}, "+86 1", "1", "861"},
                      PhoneRow{"spaced_prefix", {}, "8 6 1", "1", "861"}, PhoneRow{"joined_prefix", {}, "861", "1", "861"},
                      PhoneRow{"bare_number", {}, "1", "1", "861"}, PhoneRow{"other_country_keeps_its_code", {}, "+7 9", "79", "79"},
                      PhoneRow{"only_plus_seven", {}, "+7", "7", "7"},
                      PhoneRow{"international_default_country", {}, "+86 138 0013 8000", "13800138000", "8613800138000"}, PhoneRow{"empty", {}, "", "", "86"},
                      PhoneRow{"formatting_off", {{"phone_formatting_regex", ""}}, "+86 1", "+86 1", "861"},
                      PhoneRow{"prefix_off", {{"phone_prepend", ""}}, "+86 138", "138", "138"},
                      PhoneRow{"configured_country", {{"phone_formatting_regex", "^(?:\\D*4\\D*4)|\\D"}, {"phone_prepend", "44"}},
                               "+44 7700 900", "7700900", "447700900"},
                      // Every match is removed, not only the first (the global flag's behaviour).
                      PhoneRow{"every_match", {{"phone_formatting_regex", "-"}}, "1-2-3", "123", "86123"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(CredentialRulesTest, PrefixingTwiceAddsNothing)
{
    for (const char *input : {"+86 1", "1", "861", "138 0013 8000"}) {
        // "1" becomes "861"; the second pass strips the leading 86 again before adding it, so the
        // result stays "861" and not "86861".
        const QString once = app::phoneWithPrefix(QString::fromUtf8(input));
        EXPECT_EQ(app::phoneWithPrefix(once), once) << input;
    }
    // The remembered form, typed back into the login field, sends the same number, whatever its country.
    for (const char *input : {"+86 1", "1", "861", "138 0013 8000", "+7 916 123 4567"}) {
        const QString sent = app::phoneWithPrefix(QString::fromUtf8(input));
        // The remembered form is the sent number with a plus in front. For "+7 916 123 4567" that
        // is "+79161234567", which must go out again as 79161234567 without an added 86.
        const QString remembered = app::internationalPhoneNumber(QString::fromUtf8(input));
        EXPECT_EQ(remembered, QLatin1Char('+') + sent) << input;
        EXPECT_EQ(app::phoneWithPrefix(remembered), sent) << input;
    }
}

TEST_F(CredentialRulesTest, EmptyConfiguredPatternsSwitchTheirCheckOff)
{
    configure({{"invalid_input_regex", ""}, {"email_regex", ""}, {"phone_regex", ""}});
    // Off means that the answer is false, with opposite effects: no character is forbidden any
    // more, but no text counts as an address or phone number either.
    EXPECT_FALSE(app::hasForbiddenCharacters("a;b#c&"));
    EXPECT_FALSE(app::isEmailAddress(QString("bob@example.com")));
    EXPECT_FALSE(app::isPhoneNumber(QString("123")));
}

TEST_F(CredentialRulesTest, ConfiguredPatternsApplyAtTheNextCallAndMatchAnywhereWithoutAnchors)
{
    // Runs the default pattern once before the change, so that a compiled pattern kept from this
    // call would show up as a wrong answer afterwards.
    EXPECT_FALSE(app::hasForbiddenCharacters("a<b"));
    configure({{"invalid_input_regex", "[<>]"}, {"email_regex", "@corp\\."}});
    EXPECT_TRUE(app::hasForbiddenCharacters("a<b"));
    EXPECT_FALSE(app::hasForbiddenCharacters("a;b")) << "the default no longer applies";
    // The pattern has no anchors, so finding "@corp." in the middle is enough, whatever stands
    // around it.
    EXPECT_TRUE(app::isEmailAddress(QString("anything @corp.example trailing")));
}

TEST_F(CredentialRulesTest, EcmaScriptSyntaxTheServiceMayUse)
{
    // Non-greedy repetition, a look-ahead and a back-reference: ECMAScript features a configured pattern
    // can rely on. Case-sensitive and not multi-line.
    configure({{"email_regex", "^(?=[^@]*\\d)\\w+@(\\w+)\\.\\1$"}, {"invalid_input_regex", "^bad"}});
    EXPECT_TRUE(app::isEmailAddress(QString("user1@abc.abc")));
    EXPECT_FALSE(app::isEmailAddress(QString("user@abc.abc"))) << "the look-ahead wants a digit";
    EXPECT_FALSE(app::isEmailAddress(QString("user1@abc.abd"))) << "the back-reference";
    // Digit and shape are fine here; it fails because the group captured "ABC" and the
    // back-reference compares case-sensitively with "abc".
    EXPECT_FALSE(app::isEmailAddress(QString("USER1@ABC.abc")));
    EXPECT_FALSE(app::hasForbiddenCharacters("good\nbad")) << "^ matches only at the start of the text";
    EXPECT_FALSE(app::hasForbiddenCharacters("Bad"));
}

TEST_F(CredentialRulesTest, ClassesStayAsciiWhateverTheProgramLocale)
{
    // Qt sets the locale from the environment; the character classes must not follow it.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_FALSE(app::isEmailAddress(QString::fromUtf8("jos\xc3\xa9@example.com")));
    // The two bytes are a no-break space, which counts as a non-digit and is removed. The literal
    // is split because the hex escape would otherwise take the following 2 as one of its digits.
    EXPECT_EQ(app::stripPhoneNumber(QString::fromUtf8("1\xc2\xa0" "2")), "12");
    configure({{"phone_regex", "^.$"}});
    EXPECT_TRUE(app::isPhoneNumber(QString::fromUtf8("\xc3\xa9"))) << "`.` takes one character, not one byte";
    // The old name was copied into a std::string because a later setlocale call may overwrite the
    // buffer it returns. The locale belongs to the whole process and must be put back.
    std::setlocale(LC_ALL, previous.c_str());
}

TEST_F(CredentialRulesTest, PatternThatDoesNotCompileFailsTheCall)
{
    // Storing a broken pattern raises nothing here; the error appears at the first call that uses
    // it.
    configure({{"phone_regex", "(unclosed"}});
    EXPECT_THROW(app::isPhoneNumber(QString("123")), app::PatternError);
    // Classifying a name consults the phone pattern, so the error must come through instead of
    // "123" being taken for a username.
    EXPECT_THROW(app::classifyAccountName("123"), app::PatternError);
}

TEST_F(CredentialRulesTest, VeryLongTextsAreNotMatched)
{
    // Long enough to pass the length limit while otherwise having the form of an address. Both
    // answers fall on the refusing side: not an address, but forbidden.
    const QString huge(200'000, QLatin1Char('a'));
    EXPECT_FALSE(app::isEmailAddress(huge + "@example.com"));
    EXPECT_TRUE(app::hasForbiddenCharacters(huge)) << "far past any account name: refused";
}

struct ClassifyRow {
    const char *name;
    const char *typed;
    bool prefix;
    const char *sent;
    const char *kind;
    // Holds the typed text only if the sent name differs from it: "123" goes out as "86123" and is
    // kept, while "86123" goes out unchanged and leaves this empty.
    std::optional<const char *> asTyped;
};

class AccountNames : public CredentialRulesTest, public ::testing::WithParamInterface<ClassifyRow> {};
TEST_P(AccountNames, Classify)
{
    const ClassifyRow &row = GetParam();
    const app::AccountName account = app::classifyAccountName(QString::fromUtf8(row.typed), row.prefix);
    EXPECT_EQ(account.name, QString::fromUtf8(row.sent));
    EXPECT_EQ(account.kind, QString::fromUtf8(row.kind));
    // Comparing optionals tells a missing value from an empty string, so an unchanged name must
    // give no value at all.
    EXPECT_EQ(account.asTyped, row.asTyped ? std::optional<QString>(QString::fromUtf8(*row.asTyped)) : std::nullopt);
}
// The last row turns prefixing off: "+86 138" is still recognised as a phone number but is sent
// exactly as typed.
INSTANTIATE_TEST_SUITE_P(
    Rows, AccountNames,
    ::testing::Values(ClassifyRow{"digits_are_a_phone", "123", true, "86123", "phone", "123"},
                      ClassifyRow{"prefixed_phone_unchanged", "86123", true, "86123", "phone", std::nullopt},
                      ClassifyRow{"email", "bob@example.com", true, "bob@example.com", "email", std::nullopt},
                      ClassifyRow{"username", "alice", true, "alice", "username", std::nullopt},
                      ClassifyRow{"phone_without_prefixing", "+86 138", false, "+86 138", "phone", std::nullopt}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

struct CodeRow {
    const char *name;
    const char *code;
    bool reads;
};

// Needs no configuration, so it builds on TestWithParam directly.
class VerificationCodes : public ::testing::TestWithParam<CodeRow> {};
TEST_P(VerificationCodes, ReadAsDecimalInteger)
{
    EXPECT_EQ(app::readsAsDecimalInteger(QString::fromUtf8(GetParam().code)), GetParam().reads);
}
// The whole text must read as one signed 64-bit decimal number: 9223372036854775807 does, one more
// does not. Spaces are allowed around the digits but not between them, and a sign needs at least
// one digit after it.
INSTANTIATE_TEST_SUITE_P(Rows, VerificationCodes,
                         ::testing::Values(CodeRow{"digits", "123456", true}, CodeRow{"leading_zeros", "000123", true},
                                           CodeRow{"spaces_around", " 42 ", true}, CodeRow{"signed", "-7", true},
                                           CodeRow{"int64_max", "9223372036854775807", true},
                                           CodeRow{"past_int64", "9223372036854775808", false},
                                           CodeRow{"letter", "12a4", false}, CodeRow{"inner_space", "12 34", false},
                                           CodeRow{"sign_alone", "+", false}, CodeRow{"empty", "", false},
                                           CodeRow{"hex", "0x1f", false}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

// Tests both sides of each bound, so a shift by one in either direction fails.
TEST(CredentialLength, BoundsAreSixAndThirtyTwo)
{
    EXPECT_FALSE(app::hasCredentialLength(QString(5, 'a')));
    EXPECT_TRUE(app::hasCredentialLength(QString(6, 'a')));
    EXPECT_TRUE(app::hasCredentialLength(QString(32, 'a')));
    EXPECT_FALSE(app::hasCredentialLength(QString(33, 'a')));
}

}  // namespace
}  // namespace mirrow::test
