#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/session/user.h"

namespace mirrow::app {

class AccountTunnelFacts;
class ApiClient;
class SessionChanges;
class SessionLifecycle;
class SessionState;
struct SignUpRequest;

// What the account flows work on: the model's session, the changes that install one, the lifecycle whose
// status refresh and error path they end in, the service and the tunnel's facts for the guest and sign-up
// requests. The flows stop once the lifecycle has gone with its model.
struct AccountFlowParts {
    SessionState &session;
    SessionChanges &changes;
    SessionLifecycle &lifecycle;
    // None in a context without the service; every flow then fails through the error path.
    std::shared_ptr<ApiClient> api;
    AccountTunnelFacts &tunnel;
};

// The account flows of a session: the device check, sign-in, sign-up, codes, name suggestions, the guest
// session and the password and contact updates. Each answers once, as the value of its task or a thrown
// error: the error as its caller shows it (an error without text becomes the general one), or FlowDropped
// when the service ended the session (the model's error path shows that) or the model went away.
// The ones that install a session share the "user_status" mark with every status refresh and wait (a
// bounded time) for one in flight.
class AccountFlows {
public:
    explicit AccountFlows(AccountFlowParts parts) : m_parts(std::move(parts)) {}

    // The devices bound to the account when it has no free slot; empty when the sign-in may go ahead.
    QCoro::Task<QList<QJsonObject>> checkDeviceLimit(QString name, QString password);
    // Signs in (in place of device `tid` when given) and answers the installed session.
    QCoro::Task<User> signIn(QString name, QString password, std::optional<QString> tid);
    // The code request's reply data; a captcha picture in it is kept for `name` in captchaImages.
    QCoro::Task<QJsonObject> sendVerificationCode(QString purpose, QString name, std::optional<QString> kind,
                                                  std::optional<bool> resend);
    QCoro::Task<QStringList> suggestUsernames();
    // Signs up, then in, as a new user that never purchased.
    QCoro::Task<User> signUp(SignUpRequest request);
    // Sets a forgotten password with the code and signs in.
    QCoro::Task<User> changePassword(QString name, QString password, QString code);
    // Installs and stores a guest session, then notifies; a refusal does not notify.
    QCoro::Task<User> continueAsGuest();
    // Sets a new password for the signed-in account; the session stays.
    QCoro::Task<> resetPassword(QString newPassword);
    // Asks the service to send a verification code to a new contact of the signed-in account ("email" or
    // "phone"), with the account's password and session token; an e-mail address must equal
    // `confirmContact`. The input is checked first, and the account's current contact of that kind is
    // refused as the new one. Listeners are not notified.
    QCoro::Task<> sendContactCode(std::optional<QString> contact, QString kind, QString password,
                                  std::optional<QString> confirmContact);
    // Confirms a contact change with its code and fetches the status again.
    QCoro::Task<User> confirmContactVerification(QString code, QString contact, QString kind, QString password);

    // The name a code was requested for to the last captcha picture (base64) the service sent for it; one
    // map for the whole process.
    static QHash<QString, QString> &captchaImages();

private:
    AccountFlowParts m_parts;
};

}  // namespace mirrow::app
