// The signed-out flows that rest on a verification code: the code request, the user-name suggestions, the
// sign-up and the password change of the forgotten-password road. Sign-up and password change end with a
// sign-in, so a successful flow answers the new session.
#include <QJsonArray>

#include "account_endpoints.h"
#include "account_fields.h"
#include "api/api_client.h"
#include "api/session/session_dependencies.h"
#include "api/auth/account_rejections.h"
#include "api/auth/credential_rules.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "endpoint_reply.h"

namespace mirrow::app {
namespace {

// These two values do double duty: they name the purpose of a code and serve as the prefix of its
// translation keys, so "pass_set" with "_account_exist" gives "pass_set_account_exist". Changing
// one changes the keys looked up.
const QString kRegister = QStringLiteral("register");
const QString kPassSet = QStringLiteral("pass_set");
// The service keeps this much of the install source and the sign-up channel.
constexpr qsizetype kMaxSourceCharacters = 200;

// Builds the usual three keys from specific to general: the flow's own key, the one made from the
// contact's kind, and the generic one. Callers join such lists to add broader texts behind them,
// so the order matters.
QStringList keysOf(const QString &first, const QString &kind, const QString &kindSuffix, const QString &generic)
{
    return {first, kindKey(kind, kindSuffix), generic};
}

// Maps a refused code request. `purpose` has to be kRegister or kPassSet, as it is used as a key
// prefix; requestVerificationCode reduces its argument to these two beforehand.
std::optional<QString> codeRefusalText(const std::optional<QString> &reason, const QString &purpose, const QString &kind)
{
    const QString p = purpose;
    // Kept apart because three rows use it: alone for a name that is not accepted, and behind
    // their own keys for inactive and suspicious accounts, which makes 3 + 3 = 6 keys each.
    const QStringList notAccepted =
        keysOf(p + QStringLiteral("_account_not_accepted"), kind, QStringLiteral("_not_accepted"), QStringLiteral("account_not_accepted"));
    return accountRefusalText(
        reason,
        {{alreadyExistsReasons(), keysOf(p + QStringLiteral("_account_exist"), kind, QStringLiteral("_exist"), QStringLiteral("account_exist"))},
         {notFoundReasons(),
          keysOf(p + QStringLiteral("_account_not_found"), kind, QStringLiteral("_not_found"), QStringLiteral("account_not_found"))},
         {{QStringLiteral("not found contact")},
          keysOf(p + QStringLiteral("_account_contact_not_found"), kind, QStringLiteral("_contact_not_found"),
                 QStringLiteral("account_contact_not_found"))},
         {notAcceptedReasons(), notAccepted},
         {{QStringLiteral("not active user")},
          keysOf(p + QStringLiteral("_account_inactive"), kind, QStringLiteral("_inactive"), QStringLiteral("account_inactive")) +
              notAccepted},
         {{QStringLiteral("suspicious activity")},
          keysOf(p + QStringLiteral("_account_suspicious_activity"), kind, QStringLiteral("_suspicious_activity"),
                 QStringLiteral("account_suspicious_activity")) +
              notAccepted},
         {serverTimeoutReasons(),
          keysOf(p + QStringLiteral("_verification_server_timeout"), kind, QStringLiteral("_verification_server_timeout"),
                 QStringLiteral("verification_server_timeout"))}});
}

// Maps a refused sign-up. The lists build on each other: an inactive account offers its own keys
// and then the already-exists ones, 6 in all, and a suspicious one puts 3 more in front of these,
// 9 in all.
std::optional<QString> signUpRefusalText(const std::optional<QString> &reason, const QString &kind)
{
    const QStringList exist =
        keysOf(QStringLiteral("register_account_exist"), kind, QStringLiteral("_exist"), QStringLiteral("account_exist"));
    const QStringList inactive =
        keysOf(QStringLiteral("register_account_inactive"), kind, QStringLiteral("_inactive"), QStringLiteral("account_inactive"));
    return accountRefusalText(
        reason, {{{QStringLiteral("not found source")}, {QStringLiteral("referral_code_invalid")}},
                 {{QStringLiteral("invalid code")}, {QStringLiteral("verification_code_invalid")}},
                 {alreadyExistsReasons(), exist},
                 {{QStringLiteral("not active user")}, inactive + exist},
                 {{QStringLiteral("suspicious activity")},
                  keysOf(QStringLiteral("register_account_suspicious_activity"), kind, QStringLiteral("_suspicious_activity"),
                         QStringLiteral("account_suspicious_activity")) +
                      inactive + exist},
                 {{QStringLiteral("expired code")}, {QStringLiteral("verification_code_expired")}},
                 {{QStringLiteral("over limit users")}, {QStringLiteral("device_registration_limit_reached")}}});
}

// Maps a refused password change. Inactive and suspicious accounts end with the not-found keys
// here, where the sign-up ends with the already-exists keys, since this flow needs an account that
// is there.
std::optional<QString> passwordChangeRefusalText(const std::optional<QString> &reason, const QString &kind)
{
    const QStringList notFound =
        keysOf(QStringLiteral("pass_set_account_not_found"), kind, QStringLiteral("_not_found"), QStringLiteral("account_not_found"));
    return accountRefusalText(
        reason, {{{QStringLiteral("invalid code")}, {QStringLiteral("verification_code_invalid")}},
                 {notFoundReasons(), notFound},
                 {{QStringLiteral("not active user")},
                  keysOf(QStringLiteral("pass_set_account_inactive"), kind, QStringLiteral("_inactive"),
                         QStringLiteral("account_inactive")) +
                      notFound},
                 {{QStringLiteral("suspicious activity")},
                  keysOf(QStringLiteral("pass_set_account_suspicious_activity"), kind, QStringLiteral("_suspicious_activity"),
                         QStringLiteral("account_suspicious_activity")) +
                      notFound}});
}

// Checks the length alone. The callers test for an empty password and for forbidden characters
// earlier, so those faults get their own messages.
void refuseBadPassword(const QString &password)
{
    if (!hasCredentialLength(password))
        refuseWith(QStringLiteral("pass_invalid_length"));
}

// Uses the key that the tables above give the service's "invalid code" reason, so a malformed code
// and a wrong one read the same to the user.
void refuseBadCode(const QString &code)
{
    if (!readsAsDecimalInteger(code))
        refuseWith(QStringLiteral("verification_code_invalid"));
}

}  // namespace

// Settles the purpose, the name to send and its kind, refuses what cannot be sent, and then picks
// the path by purpose and by API. The result is the reply's whole data map, left to the caller to
// read.
QCoro::Task<QJsonObject> requestVerificationCode(ApiClient &client, QString purpose, std::optional<QString> name,
                                                 std::optional<QString> kind, std::optional<bool> resend)
{
    // Any purpose other than "pass_set" counts as a sign-up, so the comparisons below have just
    // two cases to tell apart.
    const QString p = purpose == kPassSet ? kPassSet : kRegister;
    const bool phone = isPhoneNumber(name);
    // A sign-up sends a phone number as the form gave it; the password road sends it prefixed.
    const std::optional<QString> sent = p == kPassSet && phone ? std::optional<QString>(phoneWithPrefix(*name)) : name;
    // A kind given by the caller wins. Otherwise the name is tried as a phone number, then as an
    // email address, and what is neither counts as a user name.
    const QString k = kind ? *kind : phone ? kPhoneKind : isEmailAddress(sent) ? kEmailKind : kUsernameKind;

    // Past this check `sent` holds text, and so does `name`, which it was made from; the
    // dereferences below rely on that. The address test matters when the caller names the email
    // kind itself, since the kind is then not derived from the text.
    if (!sent || sent->isEmpty() || (k == kEmailKind && !isEmailAddress(sent)))
        refuseWithFirst(keysOf(p + QStringLiteral("_account_invalid"), k, QStringLiteral("_invalid"), QStringLiteral("account_invalid")));
    if (hasForbiddenCharacters(*sent))
        refuseWith(QStringLiteral("invalid_character"));
    if (!hasCredentialLength(*sent))
        refuseWithFirst(keysOf(p + QStringLiteral("_account_invalid_length"), k, QStringLiteral("_invalid_length"),
                               QStringLiteral("account_invalid_length")));

    // The service receives the name in the form checked above, and `resend` goes out as false when
    // the caller leaves it open.
    FieldMap fields{{QStringLiteral("name"), *sent},
                    {QStringLiteral("type"), k},
                    {QStringLiteral("resend"), resend.value_or(false)}};
    // Added only when the prefix changed the text, which can happen only for a phone number on the
    // password road. For a sign-up `sent` equals `name` and the member stays out.
    if (*sent != *name)
        fields.insert(QStringLiteral("original_username"), *name);
    const QString current = QStringLiteral("/api/v3/send_verification/") +
                            (p == kPassSet ? QStringLiteral("password_reset") : QStringLiteral("signup"));
    // The legacy path puts the purpose in the middle: a password change gives
    // "verifywithappchange/v2", a sign-up "verifywithapp/v2".
    const QString legacy = QStringLiteral("/light/email/verifywithapp") +
                           (p == kPassSet ? QStringLiteral("change") : QString()) + QStringLiteral("/v2");
    const ReplyEnvelope reply = co_await client.sendRequest(client.selectApiPath(current, legacy), accountRequest(std::move(fields)));
    // The references to `p` and `k` hold because okData calls the lambda before it returns.
    co_return okData(reply, [&p, &k](const std::optional<QString> &reason) { return codeRefusalText(reason, p, k); });
}

QCoro::Task<QStringList> fetchUsernameSuggestions(ApiClient &client)
{
    const QString path = QStringLiteral("/api/v3/username/suggestion");
    const ReplyEnvelope reply = co_await client.sendRequest(path, accountRequest(FieldMap(), true));
    const QJsonObject data = okData(reply);
    QStringList names;
    // A missing or non-array member gives an empty list, not an error. An entry that is not a text
    // is converted, so a number 42 becomes "42".
    for (const QJsonValue &item : data.value(QLatin1String("username_suggestions")).toArray())
        names.append(item.isString() ? item.toString() : item.toVariant().toString());
    co_return names;
}

// Checks the form, registers the account and then signs in with the same name and password. The
// session comes from that sign-in, not from the sign-up reply.
QCoro::Task<User> requestSignUp(ApiClient &client, SignUpRequest request, const AccountTunnelFacts &tunnel)
{
    const QString &k = request.kind;
    // The presence test comes before the dereferences, and `name` below can be copied out only
    // because of it.
    if (!request.name || request.name->isEmpty() || request.code.isEmpty() || request.password.isEmpty())
        refuseWithFirst({kindKey(k, QStringLiteral("_register_required_fields")), QStringLiteral("register_required_fields")});
    const QString name = *request.name;
    if (hasForbiddenCharacters(name) || hasForbiddenCharacters(request.password) || hasForbiddenCharacters(request.code) ||
        hasForbiddenCharacters(request.invitationCode))
        refuseWith(QStringLiteral("invalid_character"));
    if (!hasCredentialLength(name))
        refuseWithFirst(keysOf(QStringLiteral("register_account_invalid_length"), k, QStringLiteral("_invalid_length"),
                               QStringLiteral("account_invalid_length")));
    // The name's length has been judged by now, so with several faults the user hears of the name
    // first, then the password, then the code.
    refuseBadPassword(request.password);
    refuseBadCode(request.code);

    FieldMap fields{{QStringLiteral("name"), name}, {QStringLiteral("password"), request.password}};
    if (!request.invitationCode.isEmpty())
        fields.insert(QStringLiteral("invitation_code"), request.invitationCode);
    // A longer source is cut, not refused: of 250 characters the first 200 are sent, while a
    // shorter text goes out whole.
    fields.insert(QStringLiteral("src"), AppIdentity::clipboardSource().left(kMaxSourceCharacters));
    fields.insert(QStringLiteral("code"), request.code);
    fields.insert(QStringLiteral("type"), k);
    // The cut applies after the choice, so it bounds the caller's channel and the app's own alike.
    // A channel that is present but empty is sent empty; only an absent one gives way to the
    // app's.
    fields.insert(QStringLiteral("signupChannel"), request.signupChannel.value_or(AppIdentity::channel()).left(kMaxSourceCharacters));
    fields.insert(QStringLiteral("country_code"), LocaleModel::instance().detectedCountry());
    fields.insert(QStringLiteral("ip"), tunnel.publicAddress());
    addDeviceFields(fields);
    // Sent as the number 1 when chosen and left out otherwise.
    if (request.newsletter)
        fields.insert(QStringLiteral("newsletter"), 1);

    const QString path = client.selectApiPath(QStringLiteral("/api/v3/user/signup"),
                                              QStringLiteral("/light/dispatch/v2?cmd=signup_verify"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, accountRequest(std::move(fields)));
    const QString kind = k;
    // The data is dropped; the call is there for its exceptions, which keep the sign-in from
    // running after a refused sign-up.
    okData(reply, [&kind](const std::optional<QString> &reason) { return signUpRefusalText(reason, kind); });
    // The account exists by now. An exception from this sign-in, DeviceLimitReached included,
    // reaches the caller although the sign-up itself went through.
    co_return co_await requestSignIn(client, name, request.password);
}

// Sets a new password with a code and then signs in. A sign-in stopped by the device limit ends in
// PasswordSetAtDeviceLimit, so the caller can tell it from a failed password change.
QCoro::Task<User> requestPasswordChange(ApiClient &client, QString name, QString password, QString code)
{
    const AccountName account = classifyAccountName(name);
    const QString &k = account.kind;
    // The name is judged after classification, and the keys run from the user account's down to
    // the sign-up's general one.
    if (account.name.isEmpty() || code.isEmpty() || password.isEmpty())
        refuseWithFirst({QStringLiteral("user_account_pass_set_required_fields"), QStringLiteral("username_pass_set_required_fields"),
                         QStringLiteral("email_or_phone_pass_set_required_fields"),
                         kindKey(k, QStringLiteral("_pass_set_required_fields")), QStringLiteral("pass_set_required_fields"),
                         QStringLiteral("register_required_fields")});
    if (hasForbiddenCharacters(account.name) || hasForbiddenCharacters(password) || hasForbiddenCharacters(code))
        refuseWith(QStringLiteral("invalid_character"));
    if (!hasCredentialLength(account.name))
        refuseWithFirst(keysOf(QStringLiteral("pass_set_account_invalid_length"), k, QStringLiteral("_invalid_length"),
                               QStringLiteral("account_invalid_length")));
    refuseBadPassword(password);
    refuseBadCode(code);

    FieldMap fields{{QStringLiteral("name"), account.name},
                    {QStringLiteral("password"), password},
                    {QStringLiteral("code"), code},
                    {QStringLiteral("type"), k}};
    addTypedName(fields, account);
    const QString path =
        client.selectApiPath(QStringLiteral("/api/v3/user/change"), QStringLiteral("/light/dispatch/v2?cmd=change"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, accountRequest(std::move(fields)));
    const QString kind = k;
    // An exception here means the password was refused, so the sign-in below is tried only after a
    // confirmed change.
    okData(reply, [&kind](const std::optional<QString> &reason) { return passwordChangeRefusalText(reason, kind); });
    // Declared outside the try because C++ forbids co_await inside a catch handler: the handler
    // only saves the text, and the device query runs after it.
    std::optional<QString> limitText;
    try {
        // Success returns from within the try. Only DeviceLimitReached is caught; other exceptions
        // go straight to the caller. The sign-in gets the classified name, the one the password
        // was just set for.
        co_return co_await requestSignIn(client, account.name, password);
    } catch (const DeviceLimitReached &limit) {
        limitText = limit.text();
    }
    // The password is set; what is left is the sign-in, which needs a device's place as on the login page.
    const QList<QJsonObject> devices = co_await queryDeviceLimit(client, account.name, password);
    // An empty list can only mean an "ok" answer, as queryDeviceLimit throws when the limit holds
    // but no device is readable. This second sign-in is outside the try, so a limit reached again
    // goes to the caller as DeviceLimitReached.
    if (devices.isEmpty())
        co_return co_await requestSignIn(client, account.name, password);  // a place came free meanwhile
    // Carries the saved limit text together with the devices, so the caller can offer the choice
    // without another query.
    throw PasswordSetAtDeviceLimit(limitText, devices);
}

}  // namespace mirrow::app
