/*
 * Builds the account model out of its parts and passes each call on to the part that does the
 * work. The constructor wires session state, records, changes, lifecycle and account flows
 * together, relays the lifecycle's change signal to the model's own listeners and then starts the
 * read of the stored session. After that, session calls go to the lifecycle and account calls to
 * the flows, which return their own tasks, so their results and errors reach the caller unaltered.
 * The exception is refreshUser, which awaits the task here and swallows its failure.
 */
#include "user_model.h"

#include "api/api_client.h"
#include "api/auth/account_flows.h"
#include "api/endpoints/account_endpoints.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "session_lifecycle.h"

namespace mirrow::app {
namespace {

// Answers null for a service that is not ready instead of asking the locator for it, so whoever
// uses the result must allow for an empty pointer.
template <typename T>
std::shared_ptr<T> readyService()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<T>() ? locator.get<T>() : nullptr;
}

}  // namespace

// Looks the services up once, at the time of the call. One that becomes ready later does not
// appear in a copy already taken, so this should run after the services have been set up.
UserModelServices UserModelServices::fromLocator()
{
    UserModelServices services;
    services.api = readyService<ApiClient>();
    services.preferences = readyService<PreferencesStore>();
    return services;
}

// Members are initialized in the order the header declares them, and each part is built from the
// ones before it: the lifecycle needs the session and the changes, and the flows need the
// lifecycle as well. Reordering the declarations would hand out parts that are not yet built.
// Destruction runs the other way, so the flows go before the lifecycle they use. The arguments
// read m_deps because the parameter has been moved from by then.
UserModel::UserModel(SessionDependencies dependencies, QObject *parent)
    : Listenable(parent),
      m_deps(std::move(dependencies)),
      m_session(m_deps.services.preferences),
      m_changes(SessionChangeParts{m_session, m_records, m_deps.services.api, m_deps.handOver, m_deps.tunnel,
                                   m_deps.followers, NewUserRecords{m_deps.records, *this}}),
      m_lifecycle(std::make_unique<SessionLifecycle>(
          LifecycleParts{m_session, m_changes, m_deps.services.api, m_deps.tunnel, m_deps.followers, m_deps.root})),
      m_flows(std::make_unique<AccountFlows>(
          AccountFlowParts{m_session, m_changes, *m_lifecycle, m_deps.services.api, m_deps.tunnelFacts}))
{
    // The parts say when the session changed; the front's listeners hear it at once.
    QObject::connect(m_lifecycle.get(), &SessionLifecycle::changed, this, &Listenable::changed, Qt::DirectConnection);
    // Comes last, after the signal is connected, so that a change caused by the read cannot be
    // missed by the model's listeners.
    m_lifecycle->startStoredSessionRead();
}

// Defaulted here and not in the header, where SessionLifecycle and AccountFlows are only declared:
// destroying a unique_ptr needs the complete type.
UserModel::~UserModel() = default;

const AsyncResult<std::optional<User>> &UserModel::sessionLoaded() const { return m_lifecycle->sessionLoaded(); }

QCoro::Task<std::optional<User>> UserModel::loadStoredSession() { return m_lifecycle->loadStoredSession(); }

const QString &UserModel::storedSessionProblem() const { return m_lifecycle->storedSessionProblem(); }

// --- Session lifecycle ---------------------------------------------------------------------------------

QCoro::Task<std::optional<User>> UserModel::refreshUserStatus(RefreshUserOptions options)
{
    // Hands back the lifecycle's task without awaiting it, so a failure is thrown at the caller's
    // co_await.
    return m_lifecycle->refresh(std::move(options));
}

QCoro::Task<> UserModel::refreshUser(RefreshUserOptions options)
{
    // The await has to be inside the try block, since a coroutine's exception surfaces where its
    // task is awaited. Returning the task directly, as refreshUserStatus does, would let the
    // failure through to callers that do not expect one.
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

bool UserModel::invalidSessionDialogShown() const { return m_lifecycle->invalidSession().dialogShown(); }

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

// The table is reached through a static function, so it belongs to no single model, and the
// returned reference lets callers change the shared entries in place.
QHash<QString, QString> &UserModel::captchaImages() { return AccountFlows::captchaImages(); }

}  // namespace mirrow::app
