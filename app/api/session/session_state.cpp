/*
 * Holds the installed user and derives from it whether somebody is signed in and which user kind
 * applies. A new user enters through install(), which fills gaps from the previous one and returns
 * the kinds before and after, so the caller can see what changed. Two flags, cached here and
 * backed by the preferences, feed the kind, so changing a flag can change the kind without a new
 * user.
 */
#include "session_state.h"

#include <QDateTime>

#include "api/access/access_model.h"
#include "core/guarded_scope.h"
#include "core/logs/caught.h"
#include "core/prefs/preferences_store.h"

namespace mirrow::app {
namespace {

const QString kIsNewUserKey = QStringLiteral("isNewUser");
const QString kNeverPurchasedKey = QStringLiteral("userNeverPurchased");

// Awaits the write and drops its bool result, giving the plain task that is passed to detach().
QCoro::Task<> settleWrite(QCoro::Task<bool> write) { co_await std::move(write); }

}  // namespace

bool outOfTimeOrTraffic(const QJsonObject &data)
{
    const QString reason = data.value(QLatin1String("reason")).toString();
    return reason == QLatin1String("not time") || reason == QLatin1String("not flow");
}

SessionState::SessionState(std::shared_ptr<PreferencesStore> preferences) : m_preferences(std::move(preferences)) {}

SessionState::Change SessionState::install(std::optional<User> next, const AccessModel *accesses)
{
    // A reference to m_user, not a copy: everything that needs the previous user has to run before
    // the move into m_user below.
    const std::optional<User> &old = m_user;
    const auto uidOf = [](const std::optional<User> &user) { return user ? user->uid : std::nullopt; };
    Change change;
    change.uidChanged = uidOf(old) != uidOf(next);
    change.kindBefore = userKind();

    if (next && !next->deviceCount && old)
        next->deviceCount = old->deviceCount;

    // The access is kept only while the order stays the same: going from order 7 to order 7
    // carries it over, going to order 8 looks it up again. The else branch may use next and old
    // unchecked because this condition has ruled out their absence.
    const bool lookupNeeded = !old || !old->currentAccess || !next || !next->oid ||
                              *next->oid != old->currentAccess->orderId();
    if (lookupNeeded) {
        if (next && next->oid && accesses) {
            // The previous user is still installed here, so kindOnLookup is that user's kind with
            // the flag cleared; the kind of next is only known as kindAfter.
            next->currentAccess = accesses->accessOfOrder(*next->oid);
            // An account with a plan is no longer new.
            if (change.kindBefore == QLatin1String("new") && setFlag(Flag::NewUser, false))
                change.kindOnLookup = userKind();
            change.accessLookedUp = true;
        }
    } else {
        next->currentAccess = old->currentAccess;
    }

    if (next && old) {
        if (!next->checkedInCount)
            next->checkedInCount = old->checkedInCount;
        if (!next->checkInLimit)
            next->checkInLimit = old->checkInLimit;
    }

    m_user = std::move(next);
    change.kindAfter = userKind();
    return change;
}

bool SessionState::isSignedIn() const
{
    if (!m_user)
        return false;
    const User &user = *m_user;
    const QString uid = user.uid.value_or(QString());
    if (uid.isEmpty() || uid == QLatin1String("0") || user.name.value_or(QString()).isEmpty() || user.token.isEmpty())
        return false;
    // An account whose time or traffic has run out still counts as signed in; userKind() then
    // treats it as free.
    return user.data.value(QLatin1String("status")).toString() == QLatin1String("ok") || outOfTimeOrTraffic(user.data);
}

QString SessionState::userKind() const
{
    // Has to come first: past this check m_user is known to be set.
    if (!isSignedIn())
        return m_user ? QStringLiteral("guest") : QStringLiteral("anonymous");
    if (isNewUser())
        return QStringLiteral("new");
    QString kind;
    if (outOfTimeOrTraffic(m_user->data) || remainingPlanTime() < std::chrono::seconds(1))
        kind = QStringLiteral("free");
    else
        kind = m_user->type.isEmpty() ? QStringLiteral("free") : m_user->type;
    // An absent flag reads as false, so a free account without a stored never-purchased mark is
    // "free_purchased".
    if (kind == QLatin1String("free") && !userNeverPurchased())
        kind = QStringLiteral("free_purchased");
    return kind;
}

std::chrono::milliseconds SessionState::remainingPlanTime() const
{
    if (!m_user)
        return std::chrono::milliseconds(0);
    const QDateTime now = QDateTime::currentDateTime();
    // A missing or invalid end time becomes now, which leaves 0. Anything under a second is also
    // 0: 999 ms gives 0, 1500 ms stays 1500.
    const QDateTime end = m_user->endTime && m_user->endTime->isValid() ? *m_user->endTime : now;
    const qint64 left = now.msecsTo(end);
    return std::chrono::milliseconds(left < 1000 ? 0 : left);
}

bool SessionState::hasRole(const QString &role) const { return m_user && m_user->roles.contains(role); }

bool SessionState::readFlag(std::optional<bool> &flag, const QString &preferenceKey) const
{
    if (!flag) {
        bool stored = false;
        try {
            if (m_preferences)
                stored = m_preferences->prefsGetBool(preferenceKey).value_or(false);
        } catch (...) {
            // A value of another kind counts as absent.
            logCaught(QStringLiteral("Reading a session flag"));
        }
        // Cached even after a failed read, so the preferences are asked once per flag.
        flag = stored;
    }
    return *flag;
}

bool SessionState::isNewUser() const { return readFlag(m_isNewUser, kIsNewUserKey); }

bool SessionState::userNeverPurchased() const { return readFlag(m_userNeverPurchased, kNeverPurchasedKey); }

bool SessionState::setFlag(Flag which, bool value)
{
    std::optional<bool> &flag = which == Flag::NewUser ? m_isNewUser : m_userNeverPurchased;
    const QString &key = which == Flag::NewUser ? kIsNewUserKey : kNeverPurchasedKey;
    const QString before = userKind();
    flag = value;
    if (userKind() == before)
        return false;
    if (m_preferences) {
        // False is stored by removing the key, since readFlag() takes an absent key as false.
        if (value)
            detach(settleWrite(m_preferences->prefsSetBool(key, true)));
        else
            detach(settleWrite(m_preferences->removePreference(key)));
    }
    return true;
}

void SessionState::setCurrentAccess(std::optional<Access> access)
{
    if (!m_user)
        return;
    m_user->currentAccess = std::move(access);
}

void SessionState::setCheckInCounts(int checkedIn, int limit)
{
    if (!m_user)
        return;
    m_user->checkedInCount = checkedIn;
    m_user->checkInLimit = limit;
}

}  // namespace mirrow::app
