// The signed-in user's password and contact updates; each request carries the session token.
#include "account_endpoints.h"
#include "account_fields.h"
#include "api/api_client.h"
#include "api/auth/account_rejections.h"
#include "api/auth/credential_rules.h"
#include "endpoint_reply.h"

namespace mirrow::app {
namespace {

// One spelling for the refusal row both users share: contactRefusalText and requestPasswordReset
// map it to the same key.
const QString kPasswordInvalidReason = QStringLiteral("invalid password");

// The rows the code sending and the confirmation share; only the code sending maps the time-outs.
std::optional<QString> contactRefusalText(const std::optional<QString> &reason, const QString &kind, bool mapTimeouts)
{
    // A missing reason compares unequal here, so it passes on to the table at the end.
    if (reason == QLatin1String("invalid code"))
        return accountRefusalText(reason, {{{QStringLiteral("invalid code")}, {QStringLiteral("verification_code_invalid")}}});
    // `reason` is tested before it is dereferenced, because a refusal may come without one. With
    // `mapTimeouts` false, a time-out reason goes on to the general table below.
    if (mapTimeouts && reason && serverTimeoutReasons().contains(*reason))
        return accountRefusalText(reason, {{serverTimeoutReasons(),
                                            {kindKey(kind, QStringLiteral("_verification_server_timeout")),
                                             QStringLiteral("verification_server_timeout")}}});
    // The three account rows list the key built from the contact's kind ahead of the generic
    // account key. The password row has one key, as its text does not depend on the kind.
    return accountRefusalText(
        reason, {{alreadyExistsReasons(), {kindKey(kind, QStringLiteral("_exist")), QStringLiteral("account_exist")}},
                 {notFoundReasons(), {kindKey(kind, QStringLiteral("_not_found")), QStringLiteral("account_not_found")}},
                 {notAcceptedReasons(), {kindKey(kind, QStringLiteral("_not_accepted")), QStringLiteral("account_not_accepted")}},
                 {{kPasswordInvalidReason}, {QStringLiteral("password_invalid")}}});
}

// The checks of the new contact both requests make after their own required-fields check.
void checkNewContact(const ContactChange &change)
{
    // Precondition: the caller has already refused an absent contact through lacksContact, since
    // the optional is dereferenced here without a test.
    const QString &k = change.kind;
    const QString &contact = *change.contact;
    if (!hasCredentialLength(contact))
        refuseWithFirst({kindKey(k, QStringLiteral("_invalid_length")), QStringLiteral("account_invalid_length")});
    // Without a known current contact there is nothing to compare, so the check is skipped. The
    // comparison is exact: a contact that differs only in letter case counts as new.
    if (change.currentContact && contact == *change.currentContact)
        refuseWith(kindKey(k, QStringLiteral("_new_same_msg")));
}

// An absent contact and an empty one are treated alike. The presence test must come first, as the
// second half dereferences the optional.
bool lacksContact(const ContactChange &change) { return !change.contact || change.contact->isEmpty(); }

// Builds the two members both contact requests have in common; each caller then adds the password,
// the token and, for the confirmation, the code. It dereferences the contact, so it may run only
// after the lacksContact check.
FieldMap contactFields(const ContactChange &change)
{
    return {{QStringLiteral("type"), change.kind}, {QStringLiteral("contact"), *change.contact}};
}

}  // namespace

// The text parameters are taken by value so that they live in the coroutine's frame across the
// co_await; `client` is a reference and has to outlive the task.
QCoro::Task<> requestPasswordReset(ApiClient &client, QString newPassword, QString token)
{
    // Emptiness is tested ahead of the length, so an empty field is reported as missing and not as
    // too short.
    if (newPassword.isEmpty())
        refuseWithFirst({QStringLiteral("pass_update_required_fields"), QStringLiteral("update_required_fields")});
    if (hasForbiddenCharacters(newPassword))
        refuseWith(QStringLiteral("invalid_character"));
    if (!hasCredentialLength(newPassword))
        refuseWith(QStringLiteral("pass_invalid_length"));

    FieldMap fields{{QStringLiteral("new_password"), newPassword}, {QStringLiteral("token"), token}};
    const ReplyEnvelope reply =
        co_await client.sendRequest(QStringLiteral("/api/v3/users/password/reset"), accountRequest(std::move(fields), true));
    // The already-exists reasons, which stand for a taken account elsewhere, map here to the text
    // about an unchanged password. The returned data is dropped: the caller learns of success by
    // the absence of an exception.
    okData(reply, [](const std::optional<QString> &reason) {
        return accountRefusalText(reason, {{{kPasswordInvalidReason}, {QStringLiteral("password_invalid")}},
                                           {alreadyExistsReasons(), {QStringLiteral("pass_new_same_msg")}}});
    });
}

// Asks the service to send a code to the new contact, the step before requestContactConfirmation.
// The local checks all come before the request, so a refused form sends nothing.
QCoro::Task<> sendContactVerification(ApiClient &client, ContactChange change, std::optional<QString> repeatedEmail)
{
    const QString &k = change.kind;
    // The keys about requesting a code come first, followed by the broader update keys that the
    // confirmation uses alone.
    if (lacksContact(change) || change.password.isEmpty())
        refuseWithFirst({kindKey(k, QStringLiteral("_update_code_required_fields")), QStringLiteral("update_code_required_fields"),
                         kindKey(k, QStringLiteral("_update_required_fields")), QStringLiteral("update_required_fields")});
    if (hasForbiddenCharacters(*change.contact) || hasForbiddenCharacters(change.password))
        refuseWith(QStringLiteral("invalid_character"));
    if (k == kEmailKind) {
        if (!isEmailAddress(change.contact))
            refuseWith(kindKey(k, QStringLiteral("_invalid")));
        // Both sides are optionals and the contact is known to be present here, so a missing
        // repeated address counts as a mismatch too.
        if (repeatedEmail != change.contact)
            refuseWith(QStringLiteral("email_mismatch"));
    }
    checkNewContact(change);

    FieldMap fields = contactFields(change);
    fields.insert(QStringLiteral("password"), change.password);
    fields.insert(QStringLiteral("token"), change.token);
    const ReplyEnvelope reply = co_await client.sendRequest(QStringLiteral("/api/v3/users/contact/verify/send"),
                                                            accountRequest(std::move(fields), true));
    // The lambda may hold `kind` by reference because okData calls it before returning.
    const QString kind = k;
    okData(reply, [&kind](const std::optional<QString> &reason) { return contactRefusalText(reason, kind, true); });
}

QCoro::Task<> requestContactConfirmation(ApiClient &client, QString code, ContactChange change)
{
    const QString &k = change.kind;
    if (lacksContact(change) || code.isEmpty() || change.password.isEmpty())
        refuseWithFirst({kindKey(k, QStringLiteral("_update_required_fields")), QStringLiteral("update_required_fields")});
    if (hasForbiddenCharacters(*change.contact) || hasForbiddenCharacters(change.password) || hasForbiddenCharacters(code))
        refuseWith(QStringLiteral("invalid_character"));
    if (k == kEmailKind && !isEmailAddress(change.contact))
        refuseWith(kindKey(k, QStringLiteral("_invalid")));
    checkNewContact(change);
    // The code's form is judged last, after the contact has passed. It uses the key that the
    // service's "invalid code" reason also gets, so the user reads the same message either way.
    if (!readsAsDecimalInteger(code))
        refuseWith(QStringLiteral("verification_code_invalid"));

    FieldMap fields = contactFields(change);
    fields.insert(QStringLiteral("code"), code);
    fields.insert(QStringLiteral("password"), change.password);
    fields.insert(QStringLiteral("token"), change.token);
    const ReplyEnvelope reply = co_await client.sendRequest(QStringLiteral("/api/v3/users/contact/verify/confirm"),
                                                            accountRequest(std::move(fields), true));
    const QString kind = k;
    // Time-outs are left unmapped here, because the confirmation sends no message to the contact.
    okData(reply, [&kind](const std::optional<QString> &reason) { return contactRefusalText(reason, kind, false); });
}

}  // namespace mirrow::app
