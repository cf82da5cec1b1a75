// The code page's decisions without its widgets: the method it starts on from the route and the
// configuration, what the configuration refresh changes, the account text of each method, the hand-over to
// the register step, and the keys its texts are looked up by.
#include <gtest/gtest.h>

#include "core/config/remote_config.h"
#include "support/case_names.h"
#include "ui/signup/code_page_state.h"

namespace mirrow::test {
namespace {

using app::CodePageArgs;
using app::CodePageState;
using app::PhoneNumberValue;

// Given as the international number, its calling code and the country. The tests expect it back in
// two other shapes: 13800138000 with +86 dropped for the phone field, and 8613800138000 with only
// the plus dropped as the account text.
const PhoneNumberValue kMainlandNumber{"+8613800138000", "+86", "CN"};

// The state reads its switches from the RemoteConfig singleton, so the tests configure before they
// build a CodePageState, and the values are cleared afterwards to keep them from the next test.
class CodePageStateTest : public ::testing::Test {
protected:
    void TearDown() override { app::RemoteConfig::instance().reset(); }
    // Replaces the whole set and does not merge, so configure({}) later in a test turns earlier
    // switches off again.
    static void configure(const app::RemoteConfig::Values &values) { app::RemoteConfig::instance().replace(values); }
    static CodePageArgs args(const QString &type, const QString &name = {}, std::optional<PhoneNumberValue> phone = {})
    {
        CodePageArgs a;
        a.type = type;
        a.name = name;
        a.phone = std::move(phone);
        return a;
    }
};

struct StartCase {
    const char *name;
    app::RemoteConfig::Values config;
    QString type;
    QString routeName;
    std::optional<PhoneNumberValue> phone;
    QString method;
    bool phoneChosen;
    QString emailText;
    QString usernameText;
};

class CodePageStart : public CodePageStateTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(CodePageStart, PicksTheMethodAndFillsTheFields)
{
    const StartCase &c = GetParam();
    configure(c.config);
    const CodePageState state(args(c.type, c.routeName, c.phone));
    EXPECT_EQ(state.accountMethod, c.method);
    EXPECT_EQ(state.phoneChosen, c.phoneChosen);
    EXPECT_EQ(state.emailText, c.emailText);
    EXPECT_EQ(state.usernameText, c.usernameText);
    // No method buttons before the configuration refresh has ended.
    EXPECT_TRUE(state.offeredMethods.isEmpty());
}

// The switches are written as on, true and 1 across these two sets, and each spelling has to count
// as switched on. kAllMethods names no default method, so e-mail is used unless the route brings a
// phone or a name.
const app::RemoteConfig::Values kPhoneFirst{{"phone_register_status", "on"}, {"default_register_method", "phone"}};
const app::RemoteConfig::Values kAllMethods{{"phone_register_status", "true"}, {"username_register_status", "1"}};

// What the route brings outranks the default: an address starts on e-mail even with phone as the
// default. A bare name with user-name sign-up off also starts on e-mail, but the text waits in
// usernameText until the refresh. A reset ignores the switches and the phone: some_name goes into
// emailText and the method is email.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageStart,
    ::testing::Values(
        StartCase{"no_switches", {}, "register", "", std::nullopt, "email", false, "", ""},
        StartCase{"phone_by_default", kPhoneFirst, "register", "", std::nullopt, "phone", true, "", ""},
        StartCase{"phone_by_default_but_an_address_given", kPhoneFirst, "register", "me@example.com", std::nullopt, "email",
                  false, "me@example.com", ""},
        StartCase{"phone_value_given", kAllMethods, "register", "", kMainlandNumber, "phone", true, "", ""},
        StartCase{"phone_value_but_phone_switched_off", {}, "register", "", kMainlandNumber, "email", false, "", ""},
        StartCase{"user_name_given", kAllMethods, "register", "some_name", std::nullopt, "username", false, "", "some_name"},
        StartCase{"user_name_given_without_user_name_sign_up", {}, "register", "some_name", std::nullopt, "email", false, "",
                  "some_name"},
        StartCase{"user_name_by_default", {{"username_register_status", "on"}, {"default_register_method", "username"}},
                  "register", "", std::nullopt, "username", false, "", ""},
        StartCase{"reset_keeps_one_text", kAllMethods, "pass_set", "some_name", kMainlandNumber, "email", false, "some_name", ""}),
    testsupport::ByName{});

TEST_F(CodePageStateTest, RefreshTurningPhoneOffMovesToTheEmailField)
{
    configure(kPhoneFirst);
    CodePageState state(args("register"));
    ASSERT_EQ(state.accountMethod, "phone");
    // Stands for a refresh that ends after the page was built with phone as its default.
    // phoneChosen has to fall along with the method, since the hand-over to the register step
    // sends the phone value when it is set.
    configure({});
    state.applyRegisterMethodConfig();
    EXPECT_EQ(state.accountMethod, "email");
    EXPECT_FALSE(state.phoneChosen);
    EXPECT_EQ(state.offeredMethods, QStringList{"email"});
}

TEST_F(CodePageStateTest, RefreshListsEachOfferedMethodOnce)
{
    configure(kAllMethods);
    CodePageState state(args("register"));
    state.applyRegisterMethodConfig();
    // The second call is the point: a list that was appended to would hold six entries.
    // otherMethods() then leaves out the current method, e-mail.
    state.applyRegisterMethodConfig();
    EXPECT_EQ(state.offeredMethods, (QStringList{"email", "phone", "username"}));
    EXPECT_EQ(state.otherMethods(), (QStringList{"phone", "username"}));
}

TEST_F(CodePageStateTest, RefreshMovesTextsIntoTheEmailField)
{
    // A user name with user-name sign-up off ends in the e-mail field.
    configure({});
    CodePageState signUp(args("register", "some_name"));
    signUp.applyRegisterMethodConfig();
    EXPECT_EQ(signUp.emailText, "some_name");

    // A password reset opened with a phone number asks with its national number.
    CodePageState reset(args("pass_set", "", kMainlandNumber));
    reset.applyRegisterMethodConfig();
    EXPECT_EQ(reset.emailText, "13800138000");
}

TEST_F(CodePageStateTest, RefreshRestrictsThePhoneToTheAllowedCountries)
{
    configure({{"phone_register_status", "on"}});
    CodePageState state(args("register", "", kMainlandNumber));
    ASSERT_EQ(state.phoneText, "13800138000");
    // CN is not in the new list, so the number is dropped and the value starts over on the first
    // allowed country, HK with +852. The list is split at the bar and comes back in upper case.
    configure({{"phone_register_status", "on"}, {"phone_countries", "hk|mo"}});
    state.applyRegisterMethodConfig();
    EXPECT_EQ(state.phoneValue, (PhoneNumberValue{"", "+852", "HK"}));
    EXPECT_EQ(state.phoneText, "");
    EXPECT_EQ(state.allowedPhoneCountries, (QStringList{"HK", "MO"}));
}

TEST_F(CodePageStateTest, AccountTextFollowsTheMethod)
{
    configure(kAllMethods);
    CodePageState state(args("register"));
    // All three inputs are filled at once, so each case shows that only the current method's own
    // is read. The blanks around the texts have to go, and a chosen suggestion outranks the typed
    // own_name.
    state.emailText = "  me@example.com ";
    state.usernameText = " own_name ";
    state.phoneValue = kMainlandNumber;
    const struct {
        QString method;
        std::optional<QString> suggestion;
        std::optional<QString> account;
    } cases[] = {
        {"email", std::nullopt, "me@example.com"},
        {"phone", std::nullopt, "8613800138000"},
        {"username", std::nullopt, "own_name"},
        {"username", "swift_fox_17", "swift_fox_17"},
    };
    for (const auto &c : cases) {
        state.accountMethod = c.method;
        state.chosenSuggestion = c.suggestion;
        EXPECT_EQ(state.currentAccountText(), c.account) << c.method.toStdString();
    }
    state.accountMethod = "phone";
    // A country with no digits yet is no account: the result is nullopt and not the bare 86.
    state.phoneValue = PhoneNumberValue::ofCountry("CN");
    EXPECT_EQ(state.currentAccountText(), std::nullopt);
}

TEST_F(CodePageStateTest, SwitchingToUserNamesAfterSuggestionsKeepsThePhoneChoice)
{
    configure(kPhoneFirst);
    CodePageState state(args("register"));
    ASSERT_TRUE(state.phoneChosen);
    // A non-empty list switches to user names and picks its first entry; an empty one clears the
    // pick. The switch made here leaves phoneChosen alone, whereas chooseMethodDirectly() sets it
    // for phone and clears it for email.
    state.applySuggestions({"a_name_1", "b_name_2"});
    EXPECT_EQ(state.accountMethod, "username");
    EXPECT_EQ(state.chosenSuggestion, QString("a_name_1"));
    EXPECT_TRUE(state.phoneChosen);
    state.applySuggestions({});
    EXPECT_FALSE(state.chosenSuggestion.has_value());
    state.chooseMethodDirectly("email");
    EXPECT_FALSE(state.phoneChosen);
    state.chooseMethodDirectly("phone");
    EXPECT_TRUE(state.phoneChosen);
}

TEST_F(CodePageStateTest, RegisterStepCarriesThePhoneOnlyWhenItWasChosen)
{
    configure(kPhoneFirst);
    CodePageState phone(args("register", "", kMainlandNumber));
    phone.emailText = "ignored@example.com";
    // The phone value travels under its own key and `name` stays empty, so the register step gets
    // one account and not two. `prev` reads code because args() leaves it at its default.
    QVariantMap extra = phone.registerStepArguments();
    EXPECT_EQ(extra.value("name").toString(), "");
    EXPECT_EQ(extra.value("phone").value<PhoneNumberValue>(), kMainlandNumber);
    EXPECT_EQ(extra.value("accType").toString(), "phone");
    EXPECT_EQ(extra.value("prev").toString(), "code");
    EXPECT_EQ(extra.value("captchaImageBase64").toString(), "");

    // A reset by phone number hands on the number in international form, its own calling code kept.
    CodePageState reset(args("pass_set", " +86 138 0013 8000 "));
    extra = reset.registerStepArguments();
    EXPECT_EQ(extra.value("type").toString(), "pass_set");
    EXPECT_EQ(extra.value("name").toString(), "+8613800138000");
    EXPECT_FALSE(extra.value("phone").isValid());
    EXPECT_EQ(extra.value("accType").toString(), "email");
    // A number with another calling code must not be taken for a mainland one: +7 stays in front
    // and only the blanks go.
    CodePageState abroad(args("pass_set", "+7 916 123 4567"));
    EXPECT_EQ(abroad.registerStepArguments().value("name").toString(), "+79161234567");
}

TEST(CodePageRouteArgs, ReadTheRouteTablesParameters)
{
    const CodePageArgs read = CodePageArgs::fromRouteParameters(
        {{"type", "pass_set"}, {"name", "x"}, {"prev", "login"}, {"phone", QVariant::fromValue(kMainlandNumber)}});
    EXPECT_EQ(read.type, "pass_set");
    EXPECT_EQ(read.name, "x");
    EXPECT_EQ(read.prev, "login");
    EXPECT_EQ(read.phone, kMainlandNumber);
    // Unusable parameters fall back and are not rejected: an unknown type becomes register, a
    // missing prev becomes code, and a phone given as plain text is dropped, as it is no
    // PhoneNumberValue.
    const CodePageArgs defaults = CodePageArgs::fromRouteParameters({{"type", "other"}, {"phone", "+86138"}});
    EXPECT_EQ(defaults.type, "register");
    EXPECT_EQ(defaults.prev, "code");
    EXPECT_EQ(defaults.phone, std::nullopt);
}

TEST(CodePageKeys, EndOnKeysThatAlwaysRead)
{
    namespace keys = app::code_page_keys;
    // Without translations the title reads "<type>_title" and the subtitle the method word.
    EXPECT_EQ(keys::title("phone", "register").last(), "register_title");
    // The keys run from the most specific to the most general, and both lists end on the bare
    // method word, so something readable is left when none of the longer keys has a translation.
    EXPECT_EQ(keys::subtitle("username", "pass_set", false, false),
              (QStringList{"code_user_account_pass_set", "user_account_pass_set", "username_or_phone",
                           "create_username_option", "username"}));
    EXPECT_EQ(keys::subtitle("username", "register", true, true),
              (QStringList{"code_user_account_register", "user_account_register", "username_title", "phone_number",
                           "username"}));
    EXPECT_EQ(keys::emailHint("pass_set"),
              (QStringList{"placeholder_user_account_pass_set", "placeholder_email_pass_set",
                           "placeholder_email_or_phone_pass_set", "placeholder_email_or_phone", "placeholder_email"}));
    EXPECT_EQ(keys::failureTitle("email", "register").first(), "register_email_code_send_failed");
    EXPECT_EQ(keys::mainButton(false, "username"), "next_step");
    EXPECT_EQ(keys::mainButton(false, "email"), "code_send");
    EXPECT_EQ(keys::mainButton(true, "phone"), "next_step");
}

TEST(CodeContactType, ComesFromTheReplyElseTheContact)
{
    const struct {
        QJsonObject reply;
        QString expected;
    } cases[] = {
        {{{"contact", "8613800138000"}, {"contact_type", "phone"}}, "phone"},
        {{{"contact", "me@example.com"}}, "email"},
        {{{"contact", "13800138000"}}, "phone"},
        {{{"contact", "some_name"}}, "username"},
        {{}, "username"},
    };
    // contact_type wins when the reply has it. Otherwise the shape of the contact decides: an at
    // sign gives email, digits alone give phone, and some_name gives username. An empty reply ends
    // on username too.
    for (const auto &c : cases)
        EXPECT_EQ(app::codeContactType(c.reply, "username"), c.expected) << c.reply.value("contact").toString().toStdString();
}

}  // namespace
}  // namespace mirrow::test
