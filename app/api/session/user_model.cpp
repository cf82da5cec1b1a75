#include "user_model.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include "api/access/access_model.h"
#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/endpoints/endpoint_reply.h"
#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/logs/caught.h"
#include "core/logs/log_shipping_agent.h"
#include "core/prefs/preferences_store.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "session_hooks.h"
#include "core/tunnel_state.h"

namespace mirrow::app {
namespace {

const QString kIsNewUserKey = QStringLiteral("isNewUser");
// How long an unanswered read of the stored session waits before it is tried again.
constexpr std::chrono::seconds kStoredSessionRetry{5};
const QString kNeverPurchasedKey = QStringLiteral("userNeverPurchased");

// The sections that belong to one user and are forgotten when the user changes.
const char *const kPerUserSections[] = {"share_history",  "agent_status",  "withdrawal_options",
                                        "user_coupons",   "store_credits", "in_app_message"};

template <typename T>
std::shared_ptr<T> readyService()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<T>() ? locator.get<T>() : nullptr;
}

QCoro::Task<> settle(QCoro::Task<bool> write) { co_await std::move(write); }

bool userOutOfTimeOrTraffic(const QJsonObject &data)
{
    const QString reason = data.value(QLatin1String("reason")).toString();
    return reason == QLatin1String("not time") || reason == QLatin1String("not flow");
}

}  // namespace

UserModelServices UserModelServices::fromLocator()
{
    UserModelServices services;
    services.api = readyService<ApiClient>();
    services.preferences = readyService<PreferencesStore>();
    services.vpn = readyService<TunnelState>();
    return services;
}

UserModel::UserModel(QObject *parent) : UserModel(UserModelServices::fromLocator(), parent) {}

UserModel::UserModel(UserModelServices services, QObject *parent)
    : Listenable(parent), m_services(std::move(services))
{
    // The read starts once the model is built and handed out: a read that completes at once would install
    // the session, and tell the neighbours that look the model up, from inside this constructor.
    QMetaObject::invokeMethod(
        this, [this] { detach(readStoredSession()); }, Qt::QueuedConnection);
}

UserModel::~UserModel() = default;

QCoro::Task<> UserModel::readStoredSession()
{
    AsyncResult<std::optional<User>> loaded = m_sessionLoaded;
    std::optional<User> user;
    try {
        user = co_await loadStoredSession();
    } catch (...) {
        logCaught(QStringLiteral("Reading the stored session"));
    }
    loaded.resolve(std::move(user));
}

QCoro::Task<std::optional<User>> UserModel::loadStoredSession()
{
    QPointer<UserModel> self(this);
    std::optional<QJsonValue> stored;
    std::optional<QString> unreadable;
    try {
        stored = co_await secureReadJson(QStringLiteral("user"), nullptr, OnReadFailure::Raises);
    } catch (const SecureStorageUnavailable &failure) {
        unreadable = failure.reason();
    } catch (...) {
        logCaught(QStringLiteral("Loading the stored session"));
        stored.reset();
    }
    if (!self)
        co_return std::nullopt;
    if (unreadable) {
        // The store did not answer; that is not "signed out". The session stays where it is and is read
        // again until the store answers; `storedSessionProblem` says what is wrong meanwhile.
        m_storedSessionProblem = *unreadable;
        QTimer::singleShot(kStoredSessionRetry, this, [this] { detach(retryStoredSession()); });
        co_return std::optional<User>(m_user);
    }
    m_storedSessionProblem.clear();
    if (stored && stored->isObject()) {
        User user = userFromJson(stored->toObject());
        if (!user.data.isEmpty()) {
            setSession(std::move(user));
            notifyListeners();
        } else {
            // What sign-out leaves for an admin: no session, only the roles.
            m_retainedRoles = user.roles;
        }
    }
    co_return std::optional<User>(m_user);
}

QCoro::Task<> UserModel::retryStoredSession()
{
    QPointer<UserModel> self(this);
    // A session installed meanwhile (a sign-in) is newer than the stored one.
    if (!isSignedIn()) {
        auto reading = loadStoredSession();
        co_await reading;
    } else {
        m_storedSessionProblem.clear();
    }
    if (self)
        notifyListeners();
}

void UserModel::setSession(std::optional<User> next)
{
    const std::optional<User> old = m_user;
    const auto uidOf = [](const std::optional<User> &user) { return user ? user->uid : std::nullopt; };
    const bool uidChanged = uidOf(old) != uidOf(next);
    const QString kindBefore = userKind();

    if (next && !next->deviceCount && old)
        next->deviceCount = old->deviceCount;

    bool accessLookedUp = false;
    const bool lookupNeeded = !old || !old->currentAccess || !next || !next->oid ||
                              *next->oid != old->currentAccess->orderId();
    if (lookupNeeded) {
        if (next && next->oid && m_accesses) {
            next->currentAccess = m_accesses->accessOfOrder(*next->oid);
            if (kindBefore == QLatin1String("new"))
                setIsNewUser(false);
            accessLookedUp = true;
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
    currentUser() = m_user;
    const QString kindAfter = userKind();

    std::shared_ptr<AnalyticsService> tracker = analytics();
    const QVariantMap properties = tracker ? tracker->userProperties() : QVariantMap();
    const std::optional<QString> uid = uidOf(m_user);
    if (uidChanged || !properties.contains(QStringLiteral("uid"))) {
        detach(setAnalyticsUserId(uid));
        const std::optional<QString> name = m_user ? m_user->name : std::nullopt;
        mergeLogAttributes({{QStringLiteral("name"), name ? QVariant(*name) : QVariant()},
                            {QStringLiteral("uid"), uid ? QVariant(*uid) : QVariant()}});
    }
    if (kindAfter != kindBefore || !properties.contains(QStringLiteral("user_type")))
        announceUserKind(kindAfter);

    SessionHooks &hooks = sessionHooks();
    if (uidChanged && hooks.helperMode() && !hooks.tunnelUp())
        hooks.pushToken();
    if (m_user && (accessLookedUp || uidChanged))
        hooks.refreshCheckInStatus(*this);
    if (uidChanged) {
        clearPerUserState();
        hooks.refreshInAppMessages(*this);
    }
}

bool UserModel::isSignedIn() const
{
    if (!m_user)
        return false;
    const User &user = *m_user;
    const QString uid = user.uid.value_or(QString());
    if (uid.isEmpty() || uid == QLatin1String("0") || user.name.value_or(QString()).isEmpty() || user.token.isEmpty())
        return false;
    return user.data.value(QLatin1String("status")).toString() == QLatin1String("ok") || userOutOfTimeOrTraffic(user.data);
}

QString UserModel::userKind() const
{
    if (!isSignedIn())
        return m_user ? QStringLiteral("guest") : QStringLiteral("anonymous");
    if (isNewUser())
        return QStringLiteral("new");
    QString kind;
    if (userOutOfTimeOrTraffic(m_user->data) || remainingPlanTime() < std::chrono::seconds(1))
        kind = QStringLiteral("free");
    else
        kind = m_user->type.isEmpty() ? QStringLiteral("free") : m_user->type;
    if (kind == QLatin1String("free") && !userNeverPurchased())
        kind = QStringLiteral("free_purchased");
    return kind;
}

std::chrono::milliseconds UserModel::remainingPlanTime() const
{
    if (!m_user)
        return std::chrono::milliseconds(0);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime end = m_user->endTime && m_user->endTime->isValid() ? *m_user->endTime : now;
    const qint64 left = now.msecsTo(end);
    return std::chrono::milliseconds(left < 1000 ? 0 : left);
}

bool UserModel::hasRole(const QString &role) const { return m_user && m_user->roles.contains(role); }

bool UserModel::isAdmin() const { return hasRole(QStringLiteral("admin")); }

bool UserModel::readFlag(std::optional<bool> &flag, const QString &preferenceKey) const
{
    if (!flag) {
        bool stored = false;
        try {
            if (m_services.preferences)
                stored = m_services.preferences->prefsGetBool(preferenceKey).value_or(false);
        } catch (...) {
            // A value of another kind counts as absent.
            logCaught(QStringLiteral("Reading a session flag"));
        }
        flag = stored;
    }
    return *flag;
}

bool UserModel::isNewUser() const { return readFlag(m_isNewUser, kIsNewUserKey); }

bool UserModel::userNeverPurchased() const { return readFlag(m_userNeverPurchased, kNeverPurchasedKey); }

void UserModel::setKindFlag(std::optional<bool> &flag, const QString &preferenceKey, bool value)
{
    const QString before = userKind();
    flag = value;
    const QString after = userKind();
    if (after == before)
        return;
    announceUserKind(after);
    if (!m_services.preferences)
        return;
    if (value)
        detach(settle(m_services.preferences->prefsSetBool(preferenceKey, true)));
    else
        detach(settle(m_services.preferences->removePreference(preferenceKey)));
}

void UserModel::setIsNewUser(bool value) { setKindFlag(m_isNewUser, kIsNewUserKey, value); }

void UserModel::setUserNeverPurchased(bool value) { setKindFlag(m_userNeverPurchased, kNeverPurchasedKey, value); }

void UserModel::setCurrentAccess(std::optional<Access> access)
{
    if (!m_user)
        return;
    m_user->currentAccess = std::move(access);
    currentUser() = m_user;
}

void UserModel::setCheckInCounts(int checkedIn, int limit)
{
    if (!m_user)
        return;
    m_user->checkedInCount = checkedIn;
    m_user->checkInLimit = limit;
    currentUser() = m_user;
}

void UserModel::setCoupons(QList<Coupon> unused, QList<Coupon> used)
{
    m_unusedCoupons = std::move(unused);
    m_usedCoupons = std::move(used);
}

void UserModel::setInAppMessages(QHash<QString, QList<QJsonObject>> messages, QHash<QString, QJsonObject> readMeta,
                                 int unreadCount)
{
    m_inAppMessages = std::move(messages);
    m_inAppReadMeta = std::move(readMeta);
    m_unreadInAppCount = unreadCount;
}

void UserModel::setAgentInfo(std::optional<AgentInfo> info)
{
    if (info && info->email.isEmpty() && m_user && m_user->email && !m_user->email->isEmpty())
        info->email = *m_user->email;
    m_agentInfo = std::move(info);
    detach(addAnalyticsDefaults(
        {{QStringLiteral("agent_status"), m_agentInfo ? QVariant(m_agentInfo->status) : QVariant()}}));
}

void UserModel::clearPerUserState()
{
    m_pointsHistory.clear();
    setAgentInfo(std::nullopt);
    m_withdrawalOptions.clear();
    m_unusedCoupons.clear();
    m_usedCoupons.clear();
    m_storeCredits.clear();
    m_inAppMessages.clear();
    m_inAppReadMeta.clear();
    m_unreadInAppCount = 0;
    if (!m_services.api)
        return;
    MarkFetchedOptions forget;
    forget.forgetEverywhere = true;
    for (const char *section : kPerUserSections)
        m_services.api->markFetched(QString::fromLatin1(section), forget);
    forget.suffix = QStringLiteral("_device");
    m_services.api->markFetched(QStringLiteral("user_status"), forget);
}

void UserModel::announceUserKind(const QString &kind)
{
    if (m_services.api) {
        MarkFetchedOptions forget;
        forget.forgetEverywhere = true;
        m_services.api->markFetched(QStringLiteral("node_list"), forget);
    }
    SessionHooks &hooks = sessionHooks();
    hooks.loadMenusFromConfig();
    hooks.rotateAllPlacements();
    detach(setAnalyticsUserProperty(QStringLiteral("user_type"), kind));
    mergeLogAttributes({{QStringLiteral("user_type"), kind}});
}

std::shared_ptr<AnalyticsService> UserModel::analytics() const
{
    if (!m_analytics)
        m_analytics = readyService<AnalyticsService>();
    return m_analytics;
}

void UserModel::setAccessModel(AccessModel *accesses) { m_accesses = accesses; }

void UserModel::resetAccessModel()
{
    if (m_accesses)
        m_accesses->reset();
}

bool endsSession(const QString &message)
{
    return message == QLatin1String("invalid token") || message == QLatin1String("invalid user");
}

std::optional<QString> errorMessageOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &api) {
        return api.message();
    } catch (const MessageException &refusal) {
        return refusal.text();
    } catch (...) {
        // Any other error carries no message of its own: the caller shows its general text.
    }
    return std::nullopt;
}

}  // namespace mirrow::app
