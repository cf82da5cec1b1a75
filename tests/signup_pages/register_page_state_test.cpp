// The register page's state without widgets: the account type and the start values from the route's
// arguments, what the configuration refresh and the launch parameters change, the account the requests
// name, the countdown's steps, and the texts of a code request's outcome.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"
#include "observability/locale_fakes.h"
#include "support/case_names.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "ui/signup/code_countdown.h"
#include "ui/signup/register_page_state.h"

namespace mirrow::test {
namespace {

using app::PhoneNumberValue;
using app::RegisterPageArgs;
using app::RegisterPageState;

// Checks the functions that build and change the page's state, by calling them directly.
// RegisterPageArgs reads the route's map, makeRegisterPageState turns it into the start state, and
// applyRegisterPageConfig and applyLaunchReferral later change that state in place. The
// configuration and the locale model are single instances shared by the process, so the fixtures
// that use them reset them around each test. The countdown tests move a manual clock, except one
// that waits for the real timer. The last group turns a code request's reply into the texts of its
// dialog.
const PhoneNumberValue kChinaMobile{"+8613800138000", "+86", "CN"};
const PhoneNumberValue kUsNumber{"+12025550143", "+1", "US"};

// Replaces the whole configuration instead of adding to it, so a key set by an earlier call is
// gone unless it is given again.
void useConfig(const QHash<QString, QString> &values)
{
    app::RemoteConfig::Values all;
    for (auto it = values.begin(); it != values.end(); ++it)
        all.insert(it.key(), it.value());
    app::RemoteConfig::instance().replace(all);
}

// A value left behind would change the next test: with "phone_countries" still at "hk", a Chinese
// number would lose its place to Hong Kong.
class RegisterStateTest : public ::testing::Test {
protected:
    void SetUp() override { app::RemoteConfig::instance().reset(); }
    void TearDown() override { app::RemoteConfig::instance().reset(); }
};

// --- Route arguments --------------------------------------------------------------------------------------

struct ArgsCase {
    const char *name;
    QVariantMap parameters;
    QString type;
    // What initRegisterPage picks from the arguments, which can differ from the "accType" passed
    // in.
    QString accountType;
    QString prev;
};

class RegisterArgsTest : public RegisterStateTest, public ::testing::WithParamInterface<ArgsCase> {};

// The account type is settled in order: a known "accType", then a phone value, then a user name,
// else email. So "fax" with a user name gives "username", and a phone value beats a user name. A
// password reset gives email whatever else was passed.
TEST_P(RegisterArgsTest, RouteArgumentsGiveTheFlowAndTheAccountType)
{
    const ArgsCase &row = GetParam();
    const RegisterPageArgs args = RegisterPageArgs::fromRouteParameters(row.parameters);
    EXPECT_EQ(args.type, row.type);
    EXPECT_EQ(app::initRegisterPage(args), row.accountType);
    EXPECT_EQ(args.prev, row.prev);
}

// The route carries the phone as a PhoneNumberValue inside a QVariant. A plain string under the
// same key counts as no phone, as the last row below shows.
const QVariant kPhoneArgument = QVariant::fromValue(kChinaMobile);

// An unknown "type" falls back to signing up, and a missing "prev" becomes "register"; given
// values such as "login" and "code" are kept.
INSTANTIATE_TEST_SUITE_P(
    Rows, RegisterArgsTest,
    ::testing::Values(
        ArgsCase{"nothing", {}, "register", "email", "register"},
        ArgsCase{"unknown_type_signs_up", {{"type", "delete"}}, "register", "email", "register"},
        ArgsCase{"named_type_wins", {{"accType", "username"}, {"phone", kPhoneArgument}}, "register", "username", "register"},
        ArgsCase{"unknown_acc_type_counts_as_none", {{"accType", "fax"}, {"username", "swift_fox"}}, "register", "username",
                 "register"},
        ArgsCase{"phone_value_before_user_name", {{"phone", kPhoneArgument}, {"username", "swift_fox"}}, "register", "phone",
                 "register"},
        ArgsCase{"user_name", {{"username", "swift_fox"}, {"prev", "login"}}, "register", "username", "login"},
        ArgsCase{"password_reset_is_always_one_account_field",
                 {{"type", "pass_set"}, {"accType", "phone"}, {"phone", kPhoneArgument}, {"prev", "code"}}, "pass_set",
                 "email", "code"},
        ArgsCase{"a_phone_that_is_no_value_is_none", {{"phone", "+8613800138000"}}, "register", "email", "register"}),
    testsupport::ByName{});

TEST_F(RegisterStateTest, StartValuesComeFromTheArgumentsThenTheLaunchParameters)
{
    RegisterPageArgs args = RegisterPageArgs::fromRouteParameters(
        {{"name", "ann@example.com"}, {"code", "123456"}, {"sub", "0"}, {"referral", "FRIEND"}});
    // The second map holds the launch parameters: "u" is a referral code and "channel" the channel
    // the launch came from.
    RegisterPageState state = app::makeRegisterPageState(args, {{"u", "LAUNCH"}, {"channel", "store"}});
    EXPECT_EQ(state.accountText, "ann@example.com");
    EXPECT_EQ(state.codeText, "123456");
    EXPECT_FALSE(state.newsletterChecked);
    EXPECT_EQ(state.referralText, "FRIEND") << "a launch code never replaces the route's";
    EXPECT_EQ(state.launchChannel, QString("store"));
    EXPECT_TRUE(state.captchaLoading);
    EXPECT_FALSE(state.submitting);

    // Without a route referral the launch code fills the field; marketing consent starts unticked, so
    // it is given only by the user's own tick (or an in-app choice handed over).
    args = RegisterPageArgs::fromRouteParameters({});
    state = app::makeRegisterPageState(args, {{"u", "LAUNCH"}});
    EXPECT_EQ(state.referralText, "LAUNCH");
    EXPECT_FALSE(state.newsletterChecked);
    args = RegisterPageArgs::fromRouteParameters({{"sub", "1"}});
    EXPECT_TRUE(app::makeRegisterPageState(args, {}).newsletterChecked);
    // The state here is still the one built with "u" alone, so no channel was known.
    EXPECT_EQ(state.launchChannel, std::nullopt);
}

// Covers launch parameters that arrive after the state was made. The referral and the channel are
// judged separately, and each is filled just when it is still unset.
TEST_F(RegisterStateTest, LaunchReferralFillsOnlyAnEmptyFieldOfASignUp)
{
    const RegisterPageArgs signUp = RegisterPageArgs::fromRouteParameters({{"referral", "ROUTE"}});
    RegisterPageState state = app::makeRegisterPageState(signUp, {});
    // The state was made without launch parameters, so the channel is free and takes "late",
    // although the route's referral stays.
    app::applyLaunchReferral(state, signUp, {{"u", "LAUNCH"}, {"channel", "late"}});
    EXPECT_EQ(state.referralText, "ROUTE");
    EXPECT_EQ(state.launchChannel, QString("late"));

    // With the field emptied the referral takes "LAUNCH", while the channel keeps its first value.
    state.referralText.clear();
    app::applyLaunchReferral(state, signUp, {{"u", "LAUNCH"}, {"channel", "later"}});
    EXPECT_EQ(state.referralText, "LAUNCH");
    EXPECT_EQ(state.launchChannel, QString("late")) << "a known channel stays";

    // A password reset takes neither of them, even though both are unset.
    const RegisterPageArgs reset = RegisterPageArgs::fromRouteParameters({{"type", "pass_set"}});
    state = app::makeRegisterPageState(reset, {});
    app::applyLaunchReferral(state, reset, {{"u", "LAUNCH"}, {"channel", "c"}});
    EXPECT_EQ(state.referralText, "");
    EXPECT_EQ(state.launchChannel, std::nullopt);
}

// A start number is kept if its country is allowed. Otherwise the page starts on the first allowed
// country, with no number.
TEST_F(RegisterStateTest, PhoneValueStartsOnAnAllowedCountry)
{
    RegisterPageArgs args;
    args.phone = kUsNumber;
    // The list is split at "|" and put in upper case, so "cn|hk" becomes CN and HK. The US number
    // is on neither, so the field starts empty on CN.
    useConfig({{"phone_countries", "cn|hk"}});
    RegisterPageState state = app::makeRegisterPageState(args, {});
    EXPECT_EQ(state.allowedPhoneCountries, (QStringList{"CN", "HK"}));
    EXPECT_EQ(state.phoneValue.isoCode, "CN");
    EXPECT_FALSE(state.phoneValue.hasNumber());
    EXPECT_EQ(state.phoneText, "");

    // With US allowed the value stays as it was, and the field shows "+12025550143" without its
    // "+1".
    useConfig({{"phone_countries", "US|CN"}});
    state = app::makeRegisterPageState(args, {});
    EXPECT_EQ(state.phoneValue, kUsNumber);
    EXPECT_EQ(state.phoneText, "2025550143") << "the field holds the national part";

    // Without a value: the configured default country.
    args.phone.reset();
    // This call also drops "phone_countries", so the list goes back to the full set of regions.
    useConfig({{"default_iso_code", "hk"}});
    state = app::makeRegisterPageState(args, {});
    EXPECT_EQ(state.phoneValue.isoCode, "HK");
    // Fatal, because first() below needs an element.
    ASSERT_FALSE(state.allowedPhoneCountries.isEmpty());
    EXPECT_EQ(state.allowedPhoneCountries.first(), "CN") << "no key: every region, mainland China first";
    EXPECT_TRUE(state.allowedPhoneCountries.contains("HK"));
}

// --- After the configuration refresh ------------------------------------------------------------------------

struct ConfigCase {
    const char *name;
    QVariantMap parameters;
    // Put in place after the state was made, as when a refresh arrives while the page is open.
    QHash<QString, QString> config;
    QString accountType;
    QString accountText;
};

class RegisterConfigTest : public RegisterStateTest, public ::testing::WithParamInterface<ConfigCase> {};

// Settles the type again once the sign-up switches are known: a type that is switched off gives
// way to a passed user name if that type is on, and otherwise to email.
TEST_P(RegisterConfigTest, ConfigurationSettlesTheAccountType)
{
    const ConfigCase &row = GetParam();
    const RegisterPageArgs args = RegisterPageArgs::fromRouteParameters(row.parameters);
    RegisterPageState state = app::makeRegisterPageState(args, {});
    // The order matters: the state has to be made under the empty configuration, so that the
    // account type can change only through applyRegisterPageConfig.
    useConfig(row.config);
    app::applyRegisterPageConfig(state, args);
    EXPECT_EQ(state.accountType, row.accountType);
    EXPECT_EQ(state.accountText, row.accountText);
}

// "true", "1" and "on" all switch a sign-up type on, and a missing key leaves it off. A password
// reset has one account field, so that field takes the phone's national number, "13800138000", or
// the user name, unless the route already gave an account.
INSTANTIATE_TEST_SUITE_P(
    Rows, RegisterConfigTest,
    ::testing::Values(
        ConfigCase{"phone_sign_up_on_keeps_phone", {{"phone", kPhoneArgument}}, {{"phone_register_status", "true"}}, "phone", ""},
        ConfigCase{"phone_off_falls_to_the_passed_user_name",
                   {{"phone", kPhoneArgument}, {"accType", "phone"}, {"username", "swift_fox"}},
                   {{"username_register_status", "1"}}, "username", ""},
        ConfigCase{"phone_off_without_user_name_is_email",
                   {{"phone", kPhoneArgument}}, {{"username_register_status", "1"}}, "email", ""},
        ConfigCase{"user_name_sign_up_off_is_email", {{"username", "swift_fox"}}, {}, "email", ""},
        ConfigCase{"user_name_sign_up_on_keeps_it", {{"username", "swift_fox"}}, {{"username_register_status", "on"}},
                   "username", ""},
        ConfigCase{"reset_takes_the_national_number",
                   {{"type", "pass_set"}, {"accType", "phone"}, {"phone", kPhoneArgument}},
                   {{"phone_register_status", "true"}}, "email", "13800138000"},
        ConfigCase{"reset_takes_the_user_name", {{"type", "pass_set"}, {"username", "swift_fox"}},
                   {{"username_register_status", "true"}}, "email", "swift_fox"},
        ConfigCase{"reset_keeps_a_typed_account",
                   {{"type", "pass_set"}, {"name", "ann@example.com"}, {"username", "swift_fox"}}, {}, "email",
                   "ann@example.com"}),
    testsupport::ByName{});

TEST_F(RegisterStateTest, RefreshedCountryListClearsANumberOfAnotherCountry)
{
    RegisterPageArgs args;
    args.phone = kChinaMobile;
    RegisterPageState state = app::makeRegisterPageState(args, {});
    // No country list is set yet, so the number is accepted and the field holds its national part.
    // The refresh below therefore has something to clear.
    ASSERT_EQ(state.phoneText, "13800138000");
    // Phone sign-up stays on here, so the type remains phone; off, it would fall to email and the
    // country check would not be what is tested.
    useConfig({{"phone_register_status", "true"}, {"phone_countries", "hk"}});
    app::applyRegisterPageConfig(state, args);
    EXPECT_EQ(state.phoneValue.isoCode, "HK");
    EXPECT_FALSE(state.phoneValue.hasNumber());
    EXPECT_EQ(state.phoneText, "");
    EXPECT_EQ(app::currentAccountText(state), std::nullopt) << "a phone account without a number names nobody";
}

// --- The account requests name and the login page remembers ------------------------------------------------

struct AccountCase {
    const char *name;
    QString accountType;
    QString accountText;
    QString usernameText;
    PhoneNumberValue phone;
    // Without a value when there is no account to name in a request, as for a phone without a
    // number.
    std::optional<QString> requested;
    // The name kept for the login page; empty where there is nothing to remember.
    QString remembered;
};

class RegisterAccountTextTest : public ::testing::TestWithParam<AccountCase> {};

// The state is filled by hand, and the account type alone decides which field is read. In the
// first row the user name "other" is ignored because the type is email.
TEST_P(RegisterAccountTextTest, RequestsAndStorageNameTheAccountOfItsType)
{
    const AccountCase &row = GetParam();
    RegisterPageState state;
    state.accountType = row.accountType;
    state.accountText = row.accountText;
    state.usernameText = row.usernameText;
    state.phoneValue = row.phone;
    EXPECT_EQ(app::currentAccountText(state), row.requested);
    EXPECT_EQ(app::rememberedAccountName(state), row.remembered);
}

// Spaces around a typed account are dropped. A phone takes two forms: requests get "8613800138000"
// without the plus, while the remembered name keeps it.
INSTANTIATE_TEST_SUITE_P(
    Rows, RegisterAccountTextTest,
    ::testing::Values(AccountCase{"email_trimmed", "email", "  ann@example.com ", "other", {}, "ann@example.com", "ann@example.com"},
                      AccountCase{"user_name_trimmed", "username", "ann@example.com", " swift_fox ", {}, "swift_fox", "swift_fox"},
                      AccountCase{"phone_without_plus_remembered_international", "phone", "", "", kChinaMobile,
                                  "8613800138000", "+8613800138000"},
                      AccountCase{"phone_without_number", "phone", "", "", PhoneNumberValue::ofCountry("CN"), std::nullopt, ""}),
    testsupport::ByName{});

// A user-name account waits for a new captcha picture, the other two for a sent message, hence the
// two lengths.
TEST(RegisterCountdownRule, CaptchaWaitsTwoSecondsMessagesAMinute)
{
    EXPECT_EQ(app::resendCountdownSeconds("username"), 2);
    EXPECT_EQ(app::resendCountdownSeconds("email"), 60);
    EXPECT_EQ(app::resendCountdownSeconds("phone"), 60);
}

// --- The countdown's steps ---------------------------------------------------------------------------------

TEST(ResendCountdownTest, CountsDownOnceASecondAndStopsAtZero)
{
    using namespace std::chrono_literals;
    auto clock = std::make_shared<ManualCountdownClock>();
    // Declared before the countdown, so the manual clock is in place when the countdown is made
    // and is released after it.
    DefaultCountdownClockScope onClock(clock);
    app::CodeCountdown countdown;
    EXPECT_TRUE(countdown.ready());
    EXPECT_FALSE(countdown.running());
    // Connected before the start, so that the start's own signal is counted too.
    QSignalSpy changes(&countdown, &app::CodeCountdown::changed);

    countdown.start(3);
    EXPECT_FALSE(countdown.ready());
    EXPECT_TRUE(countdown.running());
    QList<int> seen;
    // Each pass stops one millisecond short of the second and then completes it. In the first pass
    // 999 ms still shows 3 and the next millisecond shows 2, so three passes record 2, 1 and 0.
    for (int i = 0; i < 3; ++i) {
        clock->advance(999ms);
        EXPECT_EQ(countdown.secondsLeft(), 3 - i) << "not before its second";
        clock->advance(1ms);
        seen.append(countdown.secondsLeft());
    }
    EXPECT_EQ(seen, (QList<int>{2, 1, 0}));
    EXPECT_TRUE(countdown.ready());
    EXPECT_FALSE(countdown.running()) << "nothing is left to count at 0";
    // One more second after the end must not take the count below 0 or start it again.
    clock->advance(1s);
    EXPECT_FALSE(countdown.running());
    EXPECT_EQ(countdown.secondsLeft(), 0);
    // One signal for the start and three for the steps; the extra second at 0 adds none.
    EXPECT_EQ(changes.count(), 4) << "the start and one per second lowered";
}

TEST(ResendCountdownTest, RestartBeginsAgainAndCancelEndsAtOnce)
{
    auto clock = std::make_shared<ManualCountdownClock>();
    DefaultCountdownClockScope onClock(clock);
    app::CodeCountdown countdown;
    countdown.start(60);
    clock->advance(std::chrono::seconds(1));
    // After one second 59 are left. The second start has to give 60, not go on from 59 or add to
    // it.
    countdown.start(60);
    EXPECT_EQ(countdown.secondsLeft(), 60);
    // No clock step follows, so the cancel itself has to make the countdown ready.
    countdown.cancel();
    EXPECT_TRUE(countdown.ready());
    EXPECT_FALSE(countdown.running());
}

TEST(ResendCountdownTest, TheTimerLowersItEverySecond)
{
    // No manual clock is set here, so this countdown runs on real time. The ten seconds are just
    // an upper limit, and the wait ends as soon as the count reaches 0.
    app::CodeCountdown countdown;
    countdown.start(1);
    // One real tick: the timer is wired, whatever the machine's load.
    EXPECT_TRUE(spinUntil([&] { return countdown.ready(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(spinUntil([&] { return !countdown.running(); }, std::chrono::seconds(10)));
}

// --- Texts of a code request's outcome ---------------------------------------------------------------------

class RegisterOutcomeTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::LocaleModel::resetInstance();
        app::LocaleModel &locale = app::LocaleModel::instance();
        locale.setSectionMarks(nullptr);
        locale.setTranslationSource(translations);
        const AsyncEvent ready = locale.ready();
        // A failed ASSERT in SetUp keeps the test body from running on a model that never became
        // ready.
        ASSERT_TRUE(spinUntil([&] { return ready.isSet(); }));
    }
    void TearDown() override { app::LocaleModel::resetInstance(); }

    // Swaps the current language's table for the given one and waits for the reload, so the new
    // texts are in force on return. Keys left out of the table are not found, which is what the
    // fallback checks rely on.
    void holdTexts(const app::TranslationTable &table)
    {
        app::LocaleModel &locale = app::LocaleModel::instance();
        // The model shares this source, so the table has to be in place before the refresh reads
        // it.
        translations->tables[locale.language()] = table;
        runTask(locale.refreshTranslations(locale.language()));
    }

    std::shared_ptr<FakeTranslationSource> translations = std::make_shared<FakeTranslationSource>();
};

struct ContactCase {
    const char *name;
    // The reply to a code request; it may name the contact, its type, both or neither.
    QJsonObject data;
    QString accountType;
    QString contactType;
};

class RegisterContactTypeTest : public ::testing::TestWithParam<ContactCase> {};

// A "contact_type" in the reply wins. Without it the form of the contact decides, and without a
// contact the account type does. So "swift_fox" counts as a user name even though the account type
// is email.
TEST_P(RegisterContactTypeTest, ReplyTellsWhereTheCodeWent)
{
    EXPECT_EQ(app::codeSentContactType(GetParam().data, GetParam().accountType), GetParam().contactType);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RegisterContactTypeTest,
    ::testing::Values(ContactCase{"given_type_wins", {{"contact", "ann@example.com"}, {"contact_type", "phone"}}, "email", "phone"},
                      ContactCase{"email_contact", {{"contact", "ann@example.com"}}, "username", "email"},
                      ContactCase{"phone_contact", {{"contact", "+86 138 0013 8000"}}, "email", "phone"},
                      ContactCase{"other_contact", {{"contact", "swift_fox"}}, "email", "username"},
                      ContactCase{"no_contact_is_the_account_type", {}, "phone", "phone"}),
    testsupport::ByName{});

// The key with the account type and then the page type is tried first, here "email_register_...",
// and the general key after it. The table has no such key for "pass_set", so that call gets the
// general text. In both, the contact type is filled with its own label, "mailbox", not the bare
// word "email".
TEST_F(RegisterOutcomeTextTest, SuccessMessageFillsContactAndItsLabelMostSpecificKeyFirst)
{
    holdTexts({{"code_send_email_label", "mailbox"},
               {"code_send_success_msg", "Sent to {{contact}} ({{contact_type}})"},
               {"email_register_code_send_success_msg", "Check {{contact_type}} {{contact}}"}});
    const QJsonObject data{{"contact", "ann@example.com"}};
    EXPECT_EQ(app::codeSentMessage(data, "register", "email"), "Check mailbox ann@example.com");
    EXPECT_EQ(app::codeSentMessage(data, "pass_set", "email"), "Sent to ann@example.com (mailbox)");
}

// An empty text that is present counts as an answer and gives an empty message. The failure title
// builds its key the other way round from the success message, page type before account type, so
// "register_email_..." is used and "email_register_..." is passed over.
TEST_F(RegisterOutcomeTextTest, EmptyTextsMeanNoDialogAndTheFailureTitleNamesThePageTypeFirst)
{
    holdTexts({{"code_send_success_msg", ""},
               {"register_email_code_send_failed", "Sign-up code failed"},
               {"email_register_code_send_failed", "wrong order"}});
    EXPECT_EQ(app::codeSentMessage({{"contact", "ann@example.com"}}, "register", "email"), "");
    EXPECT_EQ(app::codeSendFailedTitle("register", "email"), "Sign-up code failed");
    // The table has no title for this pair, so the general key is used, and the check compares
    // with whatever translate() gives for it.
    EXPECT_EQ(app::codeSendFailedTitle("pass_set", "phone"), app::translate("code_send_failed"));
}

}  // namespace
}  // namespace mirrow::test
