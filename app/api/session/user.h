#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "api/access/access.h"
#include "api/field_map.h"

namespace mirrow::app {

// The raw reply data a record starts from: a refused session until a reply says otherwise.
QJsonObject defaultUserData();

// The session record of the signed-in account (or guest), with the raw reply data it was read from.
struct User {
    // The reply's "data"; its "status" and "reason" decide whether the session counts as signed in.
    QJsonObject data = defaultUserData();
    QString token;
    // The account's device tokens, one map per device, as the service lists them.
    QList<QJsonObject> tokens;
    std::optional<QString> app;
    // "0" or empty means no account.
    std::optional<QString> uid;
    // The order whose access is current.
    std::optional<QString> oid;
    std::optional<QString> name;
    std::optional<QString> email;
    std::optional<QString> phone;
    QString type = QStringLiteral("free");
    // Lower case ("admin", "tester", ...).
    QSet<QString> roles;
    qint64 point = 0;
    // Plan end and account start, local time.
    std::optional<QDateTime> endTime;
    std::optional<QDateTime> init;
    // Remaining traffic; none means unlimited.
    std::optional<double> flow = 0.0;
    std::optional<int> deviceCount;
    // The access of the order `oid`; never stored.
    std::optional<Access> currentAccess;
    // Written to the stored form but not read back: counters come again from their own refresh.
    std::optional<int> checkedInCount;
    std::optional<int> checkInLimit;
};

// The record of a status-like reply's data (user status, token deletion, sign-in, plan switch). Never
// raises: what cannot be read keeps its default.
User userFromStatusReply(const QJsonObject &data);

// The stored form: 18 keys in a fixed order.
FieldMap userToFields(const User &user);
QJsonObject userToJson(const User &user);
// Reads the stored form (and the older one whose roles are one comma-separated text). Never raises.
User userFromJson(const QJsonObject &json);

// The text form used in logs; the token never appears in it.
QString userText(const User &user);

// Role names from a comma-separated text: lower case, trimmed, empty parts dropped.
QSet<QString> rolesFromText(const QString &text);
// Roles as the service sends them, a list of texts, or as one comma-separated text (the guest token's form).
QSet<QString> rolesFromJson(const QJsonValue &value);

// Stores the record under the secure key "user" with its keys in order; not waited for.
void storeUserSecurely(const User &user);

// The installed session as the code that acts for it reads it without a user model at hand: an
// administrator's saved host, the token of the configuration request and of the host report, the links'
// session placeholders. UserModel is one; the composition root names the execution context's
// (HostRegistry::setSession).
class SessionUser {
public:
    virtual ~SessionUser() = default;
    // None while signed out.
    virtual const std::optional<User> &installedUser() const = 0;
    // Lapses when this object goes, so that whoever was handed it never reads a session that is gone.
    std::weak_ptr<const void> liveness() const { return m_alive; }

private:
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

}  // namespace mirrow::app

Q_DECLARE_METATYPE(mirrow::app::User)
