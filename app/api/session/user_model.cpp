#include "user_model.h"

#include "api/access/access_model.h"
#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/auth/account_flows.h"
#include "api/endpoints/account_endpoints.h"
#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/helpers/report_to.h"
#include "core/logs/log_shipping_agent.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "flow_failure.h"
#include "session_lifecycle.h"

namespace mirrow::app {
namespace {

template <typename T>
std::shared_ptr<T> readyService()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<T>() ? locator.get<T>() : nullptr;
}

}  // namespace

UserModelServices UserModelServices::fromLocator()
{
    UserModelServices services;
    services.api = readyService<ApiClient>();
    services.preferences = readyService<PreferencesStore>();
    return services;
}

UserModel::UserModel(SessionDependencies dependencies, QObject *parent)
    : Listenable(parent),
      m_deps(std::move(dependencies)),
      m_session(m_deps.services.preferences),
      m_lifecycle(std::make_unique<SessionLifecycle>(*this)),
      m_flows(std::make_unique<AccountFlows>(*this))
{
    m_lifecycle->startStoredSessionRead();
}

UserModel::~UserModel() = default;

const AsyncResult<std::optional<User>> &UserModel::sessionLoaded() const { return m_lifecycle->sessionLoaded(); }

QCoro::Task<std::optional<User>> UserModel::loadStoredSession() { return m_lifecycle->loadStoredSession(); }

const QString &UserModel::storedSessionProblem() const { return m_lifecycle->storedSessionProblem(); }

void UserModel::setSession(std::optional<User> next)
{
    const SessionState::Change change = m_session.install(std::move(next), m_accesses.data());
    if (change.kindOnLookup)
        announceUserKind(*change.kindOnLookup);

    std::shared_ptr<AnalyticsService> tracker = analytics();
    const QVariantMap properties = tracker ? tracker->userProperties() : QVariantMap();
    const std::optional<User> &user = m_session.user();
    const std::optional<QString> uid = user ? user->uid : std::nullopt;
    if (change.uidChanged || !properties.contains(QStringLiteral("uid"))) {
        detach(setAnalyticsUserId(uid));
        const std::optional<QString> name = user ? user->name : std::nullopt;
        mergeLogAttributes({{QStringLiteral("name"), name ? QVariant(*name) : QVariant()},
                            {QStringLiteral("uid"), uid ? QVariant(*uid) : QVariant()}});
    }
    if (change.kindAfter != change.kindBefore || !properties.contains(QStringLiteral("user_type")))
        announceUserKind(change.kindAfter);

    // The privileged helper takes a new session at once while the tunnel is down.
    if (change.uidChanged && m_deps.handOver.helperMode() && !m_deps.tunnel.isUp())
        m_deps.handOver.pushToken();
    if (user && (change.accessLookedUp || change.uidChanged))
        m_deps.records.refreshCheckInStatus(*this);
    if (change.uidChanged) {
        clearPerUserState();
        m_deps.records.refreshInAppMessages(*this);
    }
}

void UserModel::announceIfChanged(bool kindChanged)
{
    if (kindChanged)
        announceUserKind(userKind());
}

void UserModel::setIsNewUser(bool value) { announceIfChanged(m_session.setFlag(SessionState::Flag::NewUser, value)); }

void UserModel::setUserNeverPurchased(bool value)
{
    announceIfChanged(m_session.setFlag(SessionState::Flag::NeverPurchased, value));
}

void UserModel::setAgentInfo(std::optional<AgentInfo> info)
{
    m_records.setAgentInfo(std::move(info), user() ? user()->email : std::nullopt);
    const std::optional<AgentInfo> &installed = m_records.agentInfo();
    detach(addAnalyticsDefaults(
        {{QStringLiteral("agent_status"), installed ? QVariant(installed->status) : QVariant()}}));
}

void UserModel::clearPerUserState()
{
    m_records.clear();
    // The analytics default of the agent status goes with the record.
    setAgentInfo(std::nullopt);
    if (!m_deps.services.api)
        return;
    MarkFetchedOptions forget;
    forget.forgetEverywhere = true;
    for (const QString &section : AccountRecords::sections())
        m_deps.services.api->markFetched(section, forget);
    forget.suffix = QStringLiteral("_device");
    m_deps.services.api->markFetched(QStringLiteral("user_status"), forget);
}

void UserModel::announceUserKind(const QString &kind)
{
    if (m_deps.services.api) {
        MarkFetchedOptions forget;
        forget.forgetEverywhere = true;
        m_deps.services.api->markFetched(QStringLiteral("node_list"), forget);
    }
    m_deps.followers.userKindChanged();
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

// --- Session lifecycle ---------------------------------------------------------------------------------

QCoro::Task<User> UserModel::fetchUserStatus(QString token, bool devices, bool used, std::optional<QString> node,
                                             std::optional<std::chrono::milliseconds> timeout)
{
    return m_lifecycle->fetchUserStatus(std::move(token), devices, used, std::move(node), timeout);
}

QCoro::Task<std::optional<User>> UserModel::refreshUserStatus(RefreshUserOptions options)
{
    return m_lifecycle->refresh(std::move(options));
}

QCoro::Task<> UserModel::refreshUser(RefreshUserOptions options)
{
    try {
        auto refreshing = m_lifecycle->refresh(std::move(options));
        co_await refreshing;
    } catch (...) {
        // Nothing is lost: the error path has shown or ended what it had to, and told the listeners.
    }
}

QCoro::Task<> UserModel::signOut(SignOutOptions options) { return m_lifecycle->signOut(std::move(options)); }

QCoro::Task<User> UserModel::deleteDeviceToken(DeleteDeviceTokenOptions options)
{
    return m_lifecycle->deleteDeviceToken(std::move(options));
}

qsizetype UserModel::pendingTokenDeletions() const { return m_lifecycle->pendingTokenDeletions(); }

void UserModel::handleUserModelError(std::exception_ptr error, UserModelErrorOptions options)
{
    m_lifecycle->handleError(std::move(error), std::move(options));
}

// --- Account flows -------------------------------------------------------------------------------------

QCoro::Task<QList<QJsonObject>> UserModel::checkDeviceLimit(QString name, QString password)
{
    return m_flows->checkDeviceLimit(std::move(name), std::move(password));
}

QCoro::Task<User> UserModel::signIn(QString name, QString password, std::optional<QString> tid)
{
    return m_flows->signIn(std::move(name), std::move(password), std::move(tid));
}

QCoro::Task<QJsonObject> UserModel::sendVerificationCode(QString purpose, QString name, std::optional<QString> kind,
                                                         std::optional<bool> resend)
{
    return m_flows->sendVerificationCode(std::move(purpose), std::move(name), std::move(kind), resend);
}

QCoro::Task<QStringList> UserModel::suggestUsernames() { return m_flows->suggestUsernames(); }

QCoro::Task<User> UserModel::signUp(SignUpRequest request) { return m_flows->signUp(std::move(request)); }

QCoro::Task<User> UserModel::changePassword(QString name, QString password, QString code)
{
    return m_flows->changePassword(std::move(name), std::move(password), std::move(code));
}

QCoro::Task<User> UserModel::continueAsGuest() { return m_flows->continueAsGuest(); }

QCoro::Task<> UserModel::resetPassword(QString newPassword) { return m_flows->resetPassword(std::move(newPassword)); }

QCoro::Task<> UserModel::sendContactCode(std::optional<QString> contact, QString kind, QString password,
                                         std::optional<QString> confirmContact)
{
    return m_flows->sendContactCode(std::move(contact), std::move(kind), std::move(password), std::move(confirmContact));
}

QCoro::Task<User> UserModel::confirmContactVerification(QString code, QString contact, QString kind, QString password)
{
    return m_flows->confirmContactVerification(std::move(code), std::move(contact), std::move(kind), std::move(password));
}

QHash<QString, QString> &UserModel::captchaImages() { return AccountFlows::captchaImages(); }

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
