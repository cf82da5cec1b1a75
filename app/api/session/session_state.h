#pragma once

#include <QSet>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "user.h"

namespace mirrow::app {

class AccessModel;
class PreferencesStore;

// The installed session and what is read from it: whether it is signed in, the user kind, the plan time
// left, the roles. The two kind flags (new user, never purchased) are read from the preferences once and
// kept; nothing here notifies or tells other parts.
class SessionState {
public:
    explicit SessionState(std::shared_ptr<PreferencesStore> preferences);

    // What installing a session changed, for the announcements its owner makes.
    struct Change {
        bool uidChanged = false;
        // The current access was looked up in the access model for the new session's order.
        bool accessLookedUp = false;
        QString kindBefore;
        // The kind the old session took when the lookup ended its "new" flag, announced before the new one.
        std::optional<QString> kindOnLookup;
        QString kindAfter;
    };
    // Installs `next`, carrying over from the old session what the new one lacks (device count, check-in
    // counters, the current access of the same order); the access is looked up in `accesses` otherwise.
    Change install(std::optional<User> next, const AccessModel *accesses);

    const std::optional<User> &user() const { return m_user; }
    bool isSignedIn() const;
    QString userKind() const;
    std::chrono::milliseconds remainingPlanTime() const;
    bool hasRole(const QString &role) const;
    bool isAdmin() const { return hasRole(QStringLiteral("admin")); }
    const QSet<QString> &retainedRoles() const { return m_retainedRoles; }
    void setRetainedRoles(QSet<QString> roles) { m_retainedRoles = std::move(roles); }

    bool isNewUser() const;
    bool userNeverPurchased() const;
    enum class Flag { NewUser, NeverPurchased };
    // Sets a kind flag; true when the user kind changed, in which case the flag's preference is written.
    bool setFlag(Flag flag, bool value);

    void setCurrentAccess(std::optional<Access> access);
    void setCheckInCounts(int checkedIn, int limit);

private:
    bool readFlag(std::optional<bool> &flag, const QString &preferenceKey) const;

    std::shared_ptr<PreferencesStore> m_preferences;
    std::optional<User> m_user;
    QSet<QString> m_retainedRoles;
    mutable std::optional<bool> m_isNewUser;
    mutable std::optional<bool> m_userNeverPurchased;
};

// Whether a status's reason says the plan's time or traffic ran out (the account is still signed in).
bool outOfTimeOrTraffic(const QJsonObject &data);

}  // namespace mirrow::app
