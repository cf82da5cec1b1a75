// What each account request makes of the service's refusals, and the input it refuses before sending.
#include "auth_fixture.h"
#include "core/identity/app_identity.h"
#include "support/fake_session_neighbours.h"

namespace mirrow::test {
namespace {

using app::ApiClient;
using Call = std::function<QCoro::Task<>(ApiClient &)>;

// Lets requests with different result types fit the single signature Call. Only the value is
// dropped: a failure inside the task is thrown again at the co_await and travels on to whoever
// awaits the wrapper, so refusals still reach the checks below.
template <typename T>
QCoro::Task<> discard(QCoro::Task<T> task)
{
    // The task is a by-value parameter, so it lives in this coroutine's frame and stays alive
    // until the awaited request has finished.
    co_await std::move(task);
}

// Fills a contact change whose password and token are fixed, so a row varies just the kind, the
// new contact and the current one. Without the third argument currentContact keeps its default,
// which leaves the comparison of old and new contact out of that row.
app::ContactChange contact(const char *kind, const char *value, const char *current = nullptr)
{
    app::ContactChange change;
    change.kind = QString::fromLatin1(kind);
    change.contact = QString::fromLatin1(value);
    change.password = QStringLiteral("secret1");
    if (current)
        change.currentContact = QString::fromLatin1(current);
    change.token = QStringLiteral("tok");
    return change;
}

// The defaults are a seven-character password and a six-digit code, both of which pass the checks
// made before sending. A row therefore overrides just the value it wants refused. Invitation code,
// channel and newsletter stay untouched and are set by the tests that need them.
app::SignUpRequest signUpOf(const char *kind, const char *name, const char *password = "secret1",
                            const char *code = "123456")
{
    app::SignUpRequest request;
    request.kind = QString::fromLatin1(kind);
    request.name = QString::fromLatin1(name);
    request.password = QString::fromLatin1(password);
    request.code = QString::fromLatin1(code);
    return request;
}

// A tunnel side that knows nothing yet: no public address.
const FakeSessionNeighbours kUnknownTunnel;

// The name is an email address, so the sign-in rows expect keys starting with "email_" wherever
// the text depends on the kind of account.
const Call kSignIn = [](ApiClient &c) { return discard(app::requestSignIn(c, "bob@example.com", "secret1")); };
const Call kDeviceCheck = [](ApiClient &c) { return discard(app::queryDeviceLimit(c, "bob@example.com", "secret1")); };
// The kind is passed outright here, while kPassSetCode leaves it out and has it worked out from
// the digits.
const Call kRegisterCode = [](ApiClient &c) {
    return discard(app::requestVerificationCode(c, "register", QString("bob@example.com"), QString("email")));
};
// Eleven digits and no kind: the name counts as a phone number, hence the "phone_" keys in the
// rows that use this call.
const Call kPassSetCode = [](ApiClient &c) {
    return discard(app::requestVerificationCode(c, "pass_set", QString("13800138000")));
};
const Call kSignUp = [](ApiClient &c) {
    return discard(app::requestSignUp(c, signUpOf("email", "bob@example.com"), kUnknownTunnel));
};
// "alice_01" is neither an address nor a number, so this call covers the third kind of account;
// the change_inactive row expects "username_inactive".
const Call kChange = [](ApiClient &c) { return discard(app::requestPasswordChange(c, "alice_01", "secret1", "123456")); };
// This request already returns a task without a result, so it needs no discard; the two contact
// requests below are the same.
const Call kReset = [](ApiClient &c) { return app::requestPasswordReset(c, "newpass1", "tok"); };
// The repeated address equals the new one and the current address differs from it. Both are needed
// to get past the mismatch and same-contact checks, otherwise the service would not be reached and
// its refusal not tested.
const Call kContactSend = [](ApiClient &c) {
    return app::sendContactVerification(c, contact("email", "new@example.com", "old@example.com"), QString("new@example.com"));
};
// A phone contact, as a counterpart to the email in kContactSend: "already existed" becomes
// "phone_exist" here, where sending gives "email_exist".
const Call kContactConfirm = [](ApiClient &c) {
    return app::requestContactConfirmation(c, "123456", contact("phone", "8613900000000"));
};

// One refusal and the text it must turn into. The path has to be the one the call really uses,
// since it both selects where the fake service refuses and is counted afterwards.
struct RefusalRow {
    const char *name;
    std::string path;
    const char *reason;
    Call call;
    std::vector<const char *> held;  // keys the server table holds (over the built-in generic texts)
    const char *expectedKey;         // none: the reason itself
};

// AuthTest already brings in the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would add that base a second time.
class AccountRefusals : public AuthTest, public ::testing::WithParamInterface<RefusalRow> {};

// Prepares the texts and the refusal first, then runs the request once and compares the failure
// with the expected text. The held texts must be in place before both the expected value and the
// request are translated, because both read the same current table.
TEST_P(AccountRefusals, ReasonBecomesItsText)
{
    const RefusalRow &row = GetParam();
    app::TranslationTable table;
    // Each text is built from its own key, so two held keys can't give the same result. In
    // credential_most_specific, choosing the email key would show "held
    // email_login_credential_invalid" instead of the longer key's text.
    for (const char *key : row.held)
        table.insert(QString::fromLatin1(key), QStringLiteral("held ") + QString::fromLatin1(key));
    // This runs for an empty list too, which leaves the server table empty and the built-in texts
    // to answer, as in the wrong_password row.
    holdTexts(table);
    shapeAuth([&](fake::AuthScenario &s) { s.refusals[row.path] = row.reason; });

    const QString expected = row.expectedKey ? app::translate(QString::fromLatin1(row.expectedKey))
                             : *row.reason   ? QString::fromLatin1(row.reason)
                                             : QStringLiteral("<none>");
    EXPECT_EQ(failureOf(row.call(*api)), expected);
    // A count of one shows that the input passed the local checks and that the refusal did not
    // make the client send the request again.
    EXPECT_EQ(callsTo(row.path), 1u);
}

const std::string kSignInPath = "/api/v3/user/signin";
const std::string kDevicePath = "/api/v3/user/check-device-limit";
// Purpose "register" ends at this path, and so does a purpose the client does not know, as the
// last test shows with "something".
const std::string kRegisterPath = "/api/v3/send_verification/signup";
// Purpose "pass_set" ends here; this is the path where phone numbers get their country prefix.
const std::string kPassSetPath = "/api/v3/send_verification/password_reset";
const std::string kSignUpPath = "/api/v3/user/signup";
const std::string kChangePath = "/api/v3/user/change";
const std::string kResetPath = "/api/v3/users/password/reset";
const std::string kSendPath = "/api/v3/users/contact/verify/send";
const std::string kConfirmPath = "/api/v3/users/contact/verify/confirm";

// Which key wins depends on what the server table holds. With nothing held, a wrong credential
// gives "login_credential_invalid"; with both specific keys held, the "user_account_" one beats
// the "email_" one. A suspicious sign-in still takes its own key although a credential key is
// held. The last lambda turns the row name into the test name, so names must be unique within one
// suite and made of letters, digits and underscores; "inactive" may return in another suite.
INSTANTIATE_TEST_SUITE_P(
    SignIn, AccountRefusals,
    ::testing::Values(
        RefusalRow{"not_found_email", kSignInPath, "not found email", kSignIn,
                   {"email_login_credential_invalid"}, "email_login_credential_invalid"},
        RefusalRow{"wrong_password", kSignInPath, "invalid user or password", kSignIn, {}, "login_credential_invalid"},
        RefusalRow{"credential_most_specific", kSignInPath, "not found", kSignIn,
                   {"user_account_login_credential_invalid", "email_login_credential_invalid"},
                   "user_account_login_credential_invalid"},
        RefusalRow{"inactive", kSignInPath, "not active user", kSignIn, {"login_account_inactive"}, "login_account_inactive"},
        RefusalRow{"suspicious_email_key", kSignInPath, "suspicious activity", kSignIn,
                   {"user_account_login_credential_invalid", "email_suspicious_activity"}, "email_suspicious_activity"},
        RefusalRow{"device_limit", kSignInPath, "invalid link", kSignIn, {}, "device_limit_reached"},
        RefusalRow{"unknown_reason", kSignInPath, "over limit", kSignIn, {}, nullptr},
        RefusalRow{"no_reason", kSignInPath, "", kSignIn, {}, nullptr},
        RefusalRow{"device_check_limit_without_records", kDevicePath, "invalid link", kDeviceCheck, {}, "device_limit_reached"},
        RefusalRow{"device_check_inactive", kDevicePath, "not active user", kDeviceCheck, {"email_inactive"}, "email_inactive"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// Here a key for the purpose goes before a key for the kind: with both held, "not found" gives
// "pass_set_account_not_found" and not "phone_not_found". A suspicious account is not reported as
// merely not accepted, even when that key is held as well. "over limit" has no text of its own and
// is shown as sent.
INSTANTIATE_TEST_SUITE_P(
    Codes, AccountRefusals,
    ::testing::Values(
        RefusalRow{"exists", kRegisterPath, "already exsited", kRegisterCode, {"register_account_exist"}, "register_account_exist"},
        RefusalRow{"not_found_pass_set_phone", kPassSetPath, "not found phone", kPassSetCode, {"phone_not_found"}, "phone_not_found"},
        RefusalRow{"purpose_key_first", kPassSetPath, "not found", kPassSetCode,
                   {"pass_set_account_not_found", "phone_not_found"}, "pass_set_account_not_found"},
        RefusalRow{"no_contact", kRegisterPath, "not found contact", kRegisterCode, {}, "account_contact_not_found"},
        RefusalRow{"not_accepted", kRegisterPath, "invalid email", kRegisterCode, {"email_not_accepted"}, "email_not_accepted"},
        RefusalRow{"inactive", kRegisterPath, "not active user", kRegisterCode, {}, "account_inactive"},
        RefusalRow{"suspicious", kRegisterPath, "suspicious activity", kRegisterCode,
                   {"register_account_not_accepted", "register_account_suspicious_activity"},
                   "register_account_suspicious_activity"},
        RefusalRow{"sms_timeout", kPassSetPath, "sms server timeout", kPassSetCode,
                   {"phone_verification_server_timeout"}, "phone_verification_server_timeout"},
        RefusalRow{"over_limit_as_sent", kRegisterPath, "over limit", kRegisterCode, {}, nullptr}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// Held keys that belong to another reason must not win. In inactive_before_exist both register
// keys are held and the inactive one is expected; in suspicious_of_nine two register keys are
// held, yet the email key that fits the reason is chosen. The password change shares the
// "pass_set_" keys with the code request.
INSTANTIATE_TEST_SUITE_P(
    SignUpAndChange, AccountRefusals,
    ::testing::Values(
        RefusalRow{"referral", kSignUpPath, "not found source", kSignUp, {}, "referral_code_invalid"},
        RefusalRow{"code", kSignUpPath, "invalid code", kSignUp, {}, "verification_code_invalid"},
        RefusalRow{"exists", kSignUpPath, "already existed", kSignUp, {"email_exist"}, "email_exist"},
        RefusalRow{"inactive_before_exist", kSignUpPath, "not active user", kSignUp,
                   {"register_account_exist", "register_account_inactive"}, "register_account_inactive"},
        RefusalRow{"suspicious_of_nine", kSignUpPath, "suspicious activity", kSignUp,
                   {"register_account_exist", "register_account_inactive", "email_suspicious_activity"},
                   "email_suspicious_activity"},
        RefusalRow{"expired", kSignUpPath, "expired code", kSignUp, {}, "verification_code_expired"},
        RefusalRow{"device_registrations", kSignUpPath, "over limit users", kSignUp, {}, "device_registration_limit_reached"},
        RefusalRow{"change_code", kChangePath, "invalid code", kChange, {}, "verification_code_invalid"},
        RefusalRow{"change_not_found", kChangePath, "not found username", kChange,
                   {"pass_set_account_not_found"}, "pass_set_account_not_found"},
        RefusalRow{"change_inactive", kChangePath, "not active user", kChange, {"username_inactive"}, "username_inactive"},
        RefusalRow{"change_suspicious", kChangePath, "suspicious activity", kChange,
                   {"pass_set_account_suspicious_activity"}, "pass_set_account_suspicious_activity"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// The same reason can mean different things per request. "already exists" is an unchanged password
// for the reset but a taken contact when sending a code, and "server timeout" has a text when
// sending but is passed on as sent when confirming. The reset accepts two spellings of its reason,
// one row for each.
INSTANTIATE_TEST_SUITE_P(
    Updates, AccountRefusals,
    ::testing::Values(
        RefusalRow{"reset_password", kResetPath, "invalid password", kReset, {}, "password_invalid"},
        RefusalRow{"reset_same_exsited", kResetPath, "already exsited", kReset, {}, "pass_new_same_msg"},
        RefusalRow{"reset_same_exists", kResetPath, "already exists", kReset, {}, "pass_new_same_msg"},
        RefusalRow{"reset_unknown", kResetPath, "invalid token", kReset, {}, nullptr},
        RefusalRow{"send_exists", kSendPath, "already exists", kContactSend, {"email_exist"}, "email_exist"},
        RefusalRow{"send_not_found", kSendPath, "not found", kContactSend, {}, "account_not_found"},
        RefusalRow{"send_not_accepted", kSendPath, "invalid email", kContactSend, {"email_not_accepted"}, "email_not_accepted"},
        RefusalRow{"send_password", kSendPath, "invalid password", kContactSend, {}, "password_invalid"},
        RefusalRow{"send_timeout", kSendPath, "server timeout", kContactSend, {}, "verification_server_timeout"},
        RefusalRow{"confirm_code", kConfirmPath, "invalid code", kContactConfirm, {}, "verification_code_invalid"},
        RefusalRow{"confirm_timeout_as_sent", kConfirmPath, "server timeout", kContactConfirm, {}, nullptr},
        RefusalRow{"confirm_exists", kConfirmPath, "already existed", kContactConfirm, {"phone_exist"}, "phone_exist"},
        RefusalRow{"confirm_password", kConfirmPath, "invalid password", kContactConfirm, {}, "password_invalid"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// There is no path or reason here, since the request must fail before the service sees it. Unlike
// in RefusalRow, the key is not optional: each row has to name the text it expects.
struct InputRow {
    const char *name;
    Call call;
    const char *expectedKey;
};

class RefusedBeforeSending : public AuthTest, public ::testing::WithParamInterface<InputRow> {};

TEST_P(RefusedBeforeSending, NothingLeaves)
{
    // Forgets requests recorded during set-up; otherwise the check for an empty record below could
    // fail on calls this row never made.
    service.clearCalls();
    // No refusal is arranged in this test, so the text has to come from the client's own check of
    // the input.
    EXPECT_EQ(failureOf(GetParam().call(*api)), app::translate(QString::fromLatin1(GetParam().expectedKey)));
    // The streamed part is evaluated only when the check fails, that is, when there is at least
    // one call, so front() is not reached on an empty record.
    EXPECT_TRUE(service.calls().empty()) << "sent " << service.calls().front().endpoint;
}

// The rows also fix which check speaks first. An empty password or code is reported as a missing
// field, not as a wrong length or form: for the reset "" gives "update_required_fields" and
// "abcde" gives "pass_invalid_length". An email without a repeated address counts as a mismatch.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedBeforeSending,
    ::testing::Values(
        InputRow{"sign_in_empty_password", [](ApiClient &c) { return discard(app::requestSignIn(c, "bob@example.com", "")); },
                 "login_required_fields"},
        InputRow{"device_check_forbidden_password",
                 [](ApiClient &c) { return discard(app::queryDeviceLimit(c, "bob@example.com", "sec;ret")); }, "invalid_character"},
        InputRow{"code_email_kind_not_an_address",
                 [](ApiClient &c) { return discard(app::requestVerificationCode(c, "register", QString("bob"), QString("email"))); },
                 "email_invalid"},
        InputRow{"code_no_name", [](ApiClient &c) { return discard(app::requestVerificationCode(c, "register", std::nullopt)); },
                 "account_invalid"},
        InputRow{"code_five_characters",
                 [](ApiClient &c) { return discard(app::requestVerificationCode(c, "register", QString("abcde"))); },
                 "account_invalid_length"},
        InputRow{"sign_up_empty_code",
                 [](ApiClient &c) {
                     // The password is spelled out only because the code comes after it in the
                     // argument list; the empty code is the one thing wrong.
                     return discard(app::requestSignUp(c, signUpOf("email", "bob@example.com", "secret1", ""), kUnknownTunnel));
                 },
                 "register_required_fields"},
        InputRow{"sign_up_forbidden_invitation",
                 [](ApiClient &c) {
                     app::SignUpRequest request = signUpOf("username", "alice_01");
                     // '#' is one of the characters the default pattern forbids. Name, password
                     // and code are all acceptable, so the refusal can come only from the
                     // invitation code.
                     request.invitationCode = "a#b";
                     return discard(app::requestSignUp(c, request, kUnknownTunnel));
                 },
                 "invalid_character"},
        InputRow{"sign_up_name_33",
                 [](ApiClient &c) {
                     // The temporary string lives until the end of the full expression, and
                     // signUpOf copies its characters into a QString before that, so the pointer
                     // doesn't outlive its text.
                     return discard(app::requestSignUp(c, signUpOf("username", std::string(33, 'a').c_str()), kUnknownTunnel));
                 },
                 "account_invalid_length"},
        InputRow{"sign_up_password_5",
                 [](ApiClient &c) {
                     return discard(app::requestSignUp(c, signUpOf("username", "alice_01", "abcde"), kUnknownTunnel));
                 },
                 "pass_invalid_length"},
        InputRow{"sign_up_code_with_letter",
                 [](ApiClient &c) {
                     // Six characters like a good code, so it is the letter and not the length
                     // that gets it refused.
                     return discard(app::requestSignUp(c, signUpOf("username", "alice_01", "secret1", "12a456"), kUnknownTunnel));
                 },
                 "verification_code_invalid"},
        InputRow{"change_empty_code",
                 [](ApiClient &c) { return discard(app::requestPasswordChange(c, "alice_01", "secret1", "")); },
                 "pass_set_required_fields"},
        InputRow{"reset_five_characters", [](ApiClient &c) { return app::requestPasswordReset(c, "abcde", "tok"); },
                 "pass_invalid_length"},
        InputRow{"reset_empty", [](ApiClient &c) { return app::requestPasswordReset(c, "", "tok"); }, "update_required_fields"},
        InputRow{"send_email_mismatch",
                 [](ApiClient &c) {
                     return app::sendContactVerification(c, contact("email", "new@example.com"), QString("nex@example.com"));
                 },
                 "email_mismatch"},
        InputRow{"send_email_without_repeat",
                 [](ApiClient &c) { return app::sendContactVerification(c, contact("email", "new@example.com")); },
                 "email_mismatch"},
        InputRow{"send_same_contact",
                 [](ApiClient &c) {
                     // The new number equals the current one. The text follows the kind of
                     // contact, hence the "phone_" key.
                     return app::sendContactVerification(c, contact("phone", "8613900000000", "8613900000000"));
                 },
                 "phone_new_same_msg"},
        InputRow{"confirm_code_with_letter",
                 [](ApiClient &c) { return app::requestContactConfirmation(c, "12x456", contact("phone", "8613900000000")); },
                 "verification_code_invalid"},
        InputRow{"confirm_not_an_address",
                 [](ApiClient &c) { return app::requestContactConfirmation(c, "123456", contact("email", "new_example")); },
                 "email_invalid"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(AuthTest, LengthBoundsOfNamesAndPasswords)
{
    // 6 and 32 characters pass the checks (the service's refusal shows they were sent); 5 and 33 do not.
    shapeAuth([](fake::AuthScenario &s) { s.refusals[kResetPath] = "checked"; });
    EXPECT_EQ(failureOf(app::requestPasswordReset(*api, QString(6, 'p'), "tok")), "checked");
    EXPECT_EQ(failureOf(app::requestPasswordReset(*api, QString(32, 'p'), "tok")), "checked");
    // One character past the upper bound gives the local text although the service would have
    // answered "checked". The lower side, five characters, is the row reset_five_characters.
    EXPECT_EQ(failureOf(app::requestPasswordReset(*api, QString(33, 'p'), "tok")), app::translate("pass_invalid_length"));
    // Two calls for three requests: the lengths 6 and 32 arrived, 33 did not.
    EXPECT_EQ(callsTo(kResetPath), 2u);
}

// The device check refuses "sec;ret" with "invalid_character" before sending, whereas the sign-in
// itself must let the same password through and leave the verdict to the service.
TEST_F(AuthTest, DirectSignInSendsAPasswordTheDeviceCheckRefuses)
{
    EXPECT_EQ(failureOf(app::requestSignIn(*api, "bob@example.com", "sec;ret")), app::translate("login_credential_invalid"));
    // Checks that the password arrives character for character, with the ';' neither removed nor
    // replaced.
    EXPECT_EQ(lastCallTo(kSignInPath).fields.textOf("password"), "sec;ret");
}

TEST_F(AuthTest, SignUpRequestFields)
{
    // 300 characters on purpose: the request must carry just the first 200 as "src". The source
    // and the channel are process-wide values, which is why the test resets them at its end.
    app::AppIdentity::setClipboardSource(QString(300, 's'));
    app::AppIdentity::setChannel("store");
    FakeSessionNeighbours tunnel;
    tunnel.address = QStringLiteral("203.0.113.9");
    // "stop" has no translation and comes back unchanged, which proves that the request reached
    // the service, where its fields can then be read.
    shapeAuth([](fake::AuthScenario &s) { s.refusals[kSignUpPath] = "stop"; });

    app::SignUpRequest plain = signUpOf("username", "alice_01", "secret1", "007");
    EXPECT_EQ(failureOf(app::requestSignUp(*api, plain, tunnel)), "stop");
    fake::FakeCall call = lastCallTo(kSignUpPath);
    // An unset invitation code must leave the field out altogether, not send it empty; the
    // newsletter below follows the same rule.
    EXPECT_EQ(call.fields.find("invitation_code"), nullptr);
    EXPECT_EQ(call.fields.textOf("src"), std::string(200, 's'));
    EXPECT_EQ(call.fields.textOf("signupChannel"), "store");
    EXPECT_EQ(call.fields.textOf("ip"), "203.0.113.9");
    EXPECT_EQ(call.fields.textOf("code"), "007") << "leading zeros pass as they are";
    EXPECT_EQ(call.fields.find("newsletter"), nullptr);

    app::SignUpRequest full = plain;
    full.invitationCode = "FRIEND";
    // Assigning an empty string is not the same as leaving the channel alone: the plain request
    // fell back on "store", this one has to send "".
    full.signupChannel = QString();
    full.newsletter = true;
    EXPECT_EQ(failureOf(app::requestSignUp(*api, full, tunnel)), "stop");
    call = lastCallTo(kSignUpPath);
    EXPECT_EQ(call.fields.textOf("invitation_code"), "FRIEND");
    EXPECT_EQ(call.fields.textOf("signupChannel"), "") << "an empty channel is sent empty";
    EXPECT_EQ(call.fields.textOf("newsletter"), "1");
    // Puts the shared identity back for later tests. The EXPECT checks above do not leave the
    // function when they fail, so this line is still reached after a failed one.
    app::AppIdentity::reset();
}

TEST_F(AuthTest, CodeRequestPrefixesPhonesOnlyOnThePasswordRoad)
{
    shapeAuth([](fake::AuthScenario &s) {
        s.refusals[kPassSetPath] = "stop";
        s.refusals[kRegisterPath] = "stop";
    });
    // The number is typed with spaces and without a kind. It must go out as 86 followed by the
    // bare digits, with the typed form kept next to it in "original_username".
    EXPECT_EQ(failureOf(app::requestVerificationCode(*api, "pass_set", QString("138 0013 8000"))), "stop");
    fake::FakeCall call = lastCallTo(kPassSetPath);
    EXPECT_EQ(call.fields.textOf("name"), "8613800138000");
    EXPECT_EQ(call.fields.textOf("original_username"), "138 0013 8000");
    EXPECT_EQ(call.fields.textOf("type"), "phone");
    // ASSERT rather than EXPECT, because the next line dereferences the pointer and must not run
    // when the field is absent.
    ASSERT_NE(call.fields.find("resend"), nullptr);
    EXPECT_FALSE(call.fields.find("resend")->asBool());

    // An unknown purpose, no kind and the last argument set, which must arrive as "resend". The
    // name is to stay without 86, so no "original_username" is sent either.
    EXPECT_EQ(failureOf(app::requestVerificationCode(*api, "something", QString("13800138000"), std::nullopt, true)), "stop");
    call = lastCallTo(kRegisterPath);
    EXPECT_EQ(call.fields.textOf("name"), "13800138000") << "another purpose counts as sign-up";
    EXPECT_EQ(call.fields.find("original_username"), nullptr);
    EXPECT_TRUE(call.fields.find("resend")->asBool());
}

}  // namespace
}  // namespace mirrow::test
