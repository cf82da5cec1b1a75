#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include "core/listenable.h"

namespace mirrow::app {

// The session record of the signed-in account (or guest), as far as navigation reads it.
struct User {
    // The raw "data" of the reply the record was read from; its "status" and "reason" decide whether the
    // session counts as signed in.
    QVariantMap data{{"status", "fail"}, {"reason", "no data"}, {"timestamp", 0}};
    QString token;
    std::optional<QString> uid;
    std::optional<QString> name;
};

// The process-wide copy of the installed session, for code without a user model at hand.
inline std::optional<User> &currentUser()
{
    static std::optional<User> user;
    return user;
}

// The app's store of account state; the root view provides one to every page.
class UserModel : public Listenable {
public:
    using Listenable::Listenable;

    const std::optional<User> &user() const { return m_user; }

    // Installs the next session (or none); callers notify afterwards.
    void setSession(std::optional<User> next)
    {
        m_user = std::move(next);
        currentUser() = m_user;
    }

    // A registered account that the service accepts; one whose plan time or traffic ran out still is.
    bool isSignedIn() const
    {
        if (!m_user)
            return false;
        const User &user = *m_user;
        const QString uid = user.uid.value_or(QString());
        if (uid.isEmpty() || uid == QLatin1String("0") || user.name.value_or(QString()).isEmpty() || user.token.isEmpty())
            return false;
        const QString status = user.data.value(QStringLiteral("status")).toString();
        const QString reason = user.data.value(QStringLiteral("reason")).toString();
        return status == QLatin1String("ok") || reason == QLatin1String("not time") || reason == QLatin1String("not flow");
    }

private:
    std::optional<User> m_user;
};

}  // namespace mirrow::app
