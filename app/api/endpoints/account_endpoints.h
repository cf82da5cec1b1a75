#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/session/user.h"

namespace mirrow::app {

class AccountTunnelFacts;
class ApiClient;

// The account requests: sign-in and its device limit, verification codes, sign-up, the forgotten-password
// road, the guest session and the signed-in user's password and contact updates. Input is checked before
// anything is sent (the first failing check wins) and refused with a MessageException carrying a
// translated text; a refusal of the service becomes a MessageException with the text its reason maps to
// (an unknown reason as sent); an error envelope raises ApiException.
//
// Credentials travel as request fields: in a JSON body, or, with the legacy API, percent-encoded in the
// query of a TLS request. The pipeline scrubs URL queries and secret fields from every failure text, log
// line and analytics record, so no credential leaves through those.

// --- Sign-in ---------------------------------------------------------------------------------------------
// Empty when the account may sign in on this device; the account's device records when the limit is
// reached and the service listed them (a record's "id" is what a retry sends as `tid`).
QCoro::Task<QList<QJsonObject>> queryDeviceLimit(ApiClient &client, QString name, QString password);
// The session the service made; only its token is used by the callers. An empty `tid` is not sent.
QCoro::Task<User> requestSignIn(ApiClient &client, QString name, QString password,
                                std::optional<QString> tid = std::nullopt);

// --- Sign-up and the forgotten password --------------------------------------------------------------------
// `purpose` is "register" or "pass_set" (anything else counts as "register"). Answers the reply's data,
// which may carry the captcha picture "base64_verification_image" and the "contact" the code went to.
QCoro::Task<QJsonObject> requestVerificationCode(ApiClient &client, QString purpose, std::optional<QString> name,
                                                 std::optional<QString> kind = std::nullopt,
                                                 std::optional<bool> resend = std::nullopt);
QCoro::Task<QStringList> fetchUsernameSuggestions(ApiClient &client);

struct SignUpRequest {
    QString kind;                          // "phone", "email" or "username", as the form chose
    std::optional<QString> name;
    QString password;
    QString code;
    QString invitationCode;                // not sent when empty
    bool newsletter = false;
    std::optional<QString> signupChannel;  // the app's channel when none
};
// Makes the account, then signs in with it: the result is the sign-in's session. The request names the
// public address the tunnel side knows.
QCoro::Task<User> requestSignUp(ApiClient &client, SignUpRequest request, const AccountTunnelFacts &tunnel);
// Sets a new password with a code, then signs in with it.
QCoro::Task<User> requestPasswordChange(ApiClient &client, QString name, QString password, QString code);

// --- Guest session ------------------------------------------------------------------------------------------
// A guest session bound to this device. Not signed by the app: it carries the tunnel core's security
// version and sign instead, with the device texts the VPN controller gave the host at start. A reply
// without a session token fails rather than yield a session that cannot be used.
QCoro::Task<User> fetchGuestSession(ApiClient &client, AccountTunnelFacts &tunnel);
// The guest record of the reply's data; what cannot be read keeps its default. Never raises.
User sessionFromGuest(const QJsonObject &data);

// --- Signed-in updates --------------------------------------------------------------------------------------
QCoro::Task<> requestPasswordReset(ApiClient &client, QString newPassword, QString token);

struct ContactChange {
    QString kind;                            // "email" or "phone"
    std::optional<QString> contact;          // the new contact
    QString password;                        // the account password
    std::optional<QString> currentContact;   // the account's contact of that kind
    QString token;
};
// Sends a code to the new contact. For e-mail the repeated entry must equal the first.
QCoro::Task<> sendContactVerification(ApiClient &client, ContactChange change,
                                      std::optional<QString> repeatedEmail = std::nullopt);
QCoro::Task<> requestContactConfirmation(ApiClient &client, QString code, ContactChange change);

}  // namespace mirrow::app
