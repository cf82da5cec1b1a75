#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/session/session_options.h"
#include "api/session/user.h"

namespace mirrow::app {

class ApiClient;
class UserModel;

// --- Endpoints: an error envelope raises ApiException, a refusal MessageException with its reason -------
// The user names the service keeps for this device.
QCoro::Task<QStringList> fetchContactList(ApiClient &client);
// Makes the order's plan the active one; the reply is the user's status. A refusal other than "not time"
// or "not flow" (the new plan has no time or traffic left, yet is installed) raises.
QCoro::Task<User> requestPlanSwitch(ApiClient &client, QString token, QString orderId);

// A share poster or gift code sent by e-mail.
struct EmailPoster {
    QString to;
    QString message;
    // The kind of the shared item, as the poster page names it.
    QString passType;
    QString senderName;
    std::optional<QString> redeemCode;
    std::optional<QString> qrLink;
};
QCoro::Task<QJsonObject> requestEmailPoster(ApiClient &client, QString token, EmailPoster poster);
// The site's logo as base64 text; empty when the service has none.
QCoro::Task<QString> fetchWebLogo(ApiClient &client, QString url);

// --- User model actions: each answers once, as its task's value or a thrown error (after the model's error
// path), as the account flows do (FlowDropped: nothing to show) ---------------------------------------------
// The contact list; a failure notifies nobody.
QCoro::Task<QStringList> fetchContacts(UserModel &model);
// The installed session with the order's plan active.
QCoro::Task<User> switchPlan(UserModel &model, QString orderId);
QCoro::Task<> sendEmailPoster(UserModel &model, EmailPoster poster);

}  // namespace mirrow::app
