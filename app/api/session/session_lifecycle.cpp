// The operations that keep the installed session current and end it: the stored session, status refresh,
// sign-out, token deletion and the one error path of the model.
#include "session_lifecycle.h"

#include <QPointer>

#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/hosts/host_registry.h"
#include "core/guarded_scope.h"
#include "core/report_to.h"
#include "core/i18n/locale_model.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/navigation/root_view.h"
#include "core/secure/secure_store.h"
#include "flow_failure.h"
#include "session_changes.h"
#include "session_dependencies.h"
#include "session_errors.h"
#include "session_state.h"

namespace mirrow::app {
namespace {

const QString kStatusSection = QStringLiteral("user_status");
const QString kDeviceSuffix = QStringLiteral("_device");
// How often a sign-out's token deletion that could not run yet looks again whether it can.
constexpr std::chrono::milliseconds kTokenDeletionRetry{std::chrono::seconds(2)};
// How long an unanswered read of the stored session waits before it is tried again.
constexpr std::chrono::seconds kStoredSessionRetry{5};

QString textOfMember(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return value.toVariant().toString();
    return {};
}

// A session without a token cannot be used again, so it is never stored.
void storeSession(const std::optional<User> &user)
{
    if (user && !user->token.isEmpty())
        storeUserSecurely(*user);
}

QCoro::Task<> removeStoredSession() { co_await secureWrite(QStringLiteral("user"), std::nullopt); }

std::shared_ptr<ApiClient> requireApi(const std::shared_ptr<ApiClient> &api)
{
    if (!api)
        throw std::runtime_error("the API client is not available");
    return api;
}

QCoro::Task<> turnOffInBackground(TunnelSwitchOff &tunnel)
{
    try {
        co_await tunnel.switchOff();
    } catch (...) {
        logCaught(QStringLiteral("Switching the tunnel off in the background"));
    }
}

}  // namespace

SessionLifecycle::SessionLifecycle(LifecycleParts parts)
    : m_parts(std::move(parts)), m_invalidSession(m_parts.session, m_parts.root, *this)
{
    QObject::connect(&m_invalidSession, &InvalidSession::changed, this, &SessionLifecycle::changed,
                     Qt::DirectConnection);
    m_tokenDeletionRetry.setInterval(kTokenDeletionRetry);
    QObject::connect(&m_tokenDeletionRetry, &QTimer::timeout, this, &SessionLifecycle::sendPendingTokenDeletion);
}

SessionLifecycle::~SessionLifecycle() = default;

void SessionLifecycle::startStoredSessionRead()
{
    // The read starts once the model is built and handed out: a read that completes at once would install
    // the session, and tell the neighbours that look the model up, from inside the model's constructor.
    QMetaObject::invokeMethod(
        this, [this] { detach(readStoredSession()); }, Qt::QueuedConnection);
}

QCoro::Task<> SessionLifecycle::readStoredSession()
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

QCoro::Task<std::optional<User>> SessionLifecycle::loadStoredSession()
{
    QPointer<SessionLifecycle> self(this);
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
        co_return std::optional<User>(m_parts.session.user());
    }
    m_storedSessionProblem.clear();
    if (stored && stored->isObject()) {
        User user = userFromJson(stored->toObject());
        if (!user.data.isEmpty()) {
            m_parts.changes.install(std::move(user));
            emit changed();
        } else {
            // What sign-out leaves for an admin: no session, only the roles.
            m_parts.session.setRetainedRoles(user.roles);
        }
    }
    co_return std::optional<User>(m_parts.session.user());
}

QCoro::Task<> SessionLifecycle::retryStoredSession()
{
    QPointer<SessionLifecycle> self(this);
    // A session installed meanwhile (a sign-in) is newer than the stored one.
    if (!m_parts.session.isSignedIn()) {
        auto reading = loadStoredSession();
        co_await reading;
    } else {
        m_storedSessionProblem.clear();
    }
    if (self)
        emit changed();
}

QCoro::Task<User> SessionLifecycle::fetchUserStatus(QString token, bool devices, bool used, std::optional<QString> node,
                                                    std::optional<std::chrono::milliseconds> timeout)
{
    std::shared_ptr<ApiClient> api = requireApi(m_parts.api);
    FieldMap fields;
    fields.insert(QStringLiteral("token"), token);
    if (devices)
        fields.insert(QStringLiteral("devices"), true);
    if (used)
        fields.insert(QStringLiteral("used"), true);
    if (node)
        fields.insert(QStringLiteral("node"), *node);
    RequestOptions options;
    options.params = fields;
    if (timeout)
        options.timeout = *timeout;
    const QString path = api->selectApiPath(QStringLiteral("/api/v3/user/get"),
                                            QStringLiteral("/light/dispatch/v2?cmd=status"));
    const ReplyEnvelope reply = co_await api->sendRequest(path, std::move(options));
    if (reply.isError())
        raiseApiError(reply);
    QJsonObject data = dataMap(reply);

    if (data.value(QLatin1String("status")).toString() != QLatin1String("ok")) {
        const QString uid = textOfMember(data.value(QLatin1String("user")).toObject().value(QLatin1String("uid")));
        if (uid.isEmpty() || uid == QLatin1String("0"))
            throw MessageException(QStringLiteral("invalid token"));
        if (!outOfTimeOrTraffic(data))
            throw MessageException(replyReason(data));
    }

    const QJsonValue tokenValue = data.value(QLatin1String("token"));
    if (!tokenValue.isObject())
        throw ReplyShapeError("the status reply carries no token");
    QJsonObject tokenMap = tokenValue.toObject();
    const QJsonValue fresh = tokenMap.value(QLatin1String("token"));
    if (!fresh.isString() || fresh.toString().isEmpty()) {
        tokenMap.insert(QStringLiteral("token"), token);
        data.insert(QStringLiteral("token"), tokenMap);
    }
    co_return userFromStatusReply(data);
}

QCoro::Task<std::optional<User>> SessionLifecycle::refresh(RefreshUserOptions options, bool notifyOnError)
{
    QPointer<SessionLifecycle> self(this);
    std::shared_ptr<ApiClient> api = m_parts.api;
    if (options.maxAge && api) {
        NeedsRefreshOptions ask;
        ask.useServerMark = false;
        ask.maxAge = options.maxAge;
        // The installed session is recent enough (or a refresh is under way): that is the answer.
        if (!api->needsRefresh(kStatusSection, ask))
            co_return m_parts.session.user();
    }
    if (api)
        api->marks().setInFlight(kStatusSection, true);

    std::exception_ptr failure;
    bool dropped = false;
    try {
        const std::optional<User> &session = m_parts.session.user();
        const QString token = options.token.value_or(session ? session->token : QString());
        const std::optional<QString> askedFor = session ? std::optional<QString>(session->token) : std::nullopt;
        User fetched = co_await fetchUserStatus(token, options.devices, options.used, options.node, options.timeout);
        // The session this asked for went (signed out, deleted with the account) or was replaced while the
        // request ran: the answer speaks for it and must not bring it back.
        const std::optional<QString> installed = self && m_parts.session.user()
                                                     ? std::optional<QString>(m_parts.session.user()->token)
                                                     : std::nullopt;
        if (!self || (!options.token && installed != askedFor)) {
            dropped = true;
        } else {
            if (options.markNew) {
                m_parts.changes.setFlag(SessionState::Flag::NewUser, true);
                m_parts.changes.setFlag(SessionState::Flag::NeverPurchased, true);
            }
            m_parts.changes.install(std::move(fetched));
            storeSession(m_parts.session.user());
            api->markFetched(kStatusSection);
            if (options.devices) {
                MarkFetchedOptions device;
                device.suffix = kDeviceSuffix;
                api->markFetched(kStatusSection, device);
            }
            const std::optional<User> &installedUser = m_parts.session.user();
            if (installedUser && outOfTimeOrTraffic(installedUser->data))
                detach(turnOffInBackground(m_parts.tunnel));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The mark belongs to the shared client: a model that went away must not leave it set for the others.
    if (api)
        api->marks().setInFlight(kStatusSection, false);
    if (!self)
        throw FlowDropped(FlowDropped::Reason::ModelGone);
    if (failure)
        std::rethrow_exception(flowFailure(failure, notifyOnError, options.checkSession));
    // Nothing to show for an answer that was dropped: the session it spoke for is gone.
    if (dropped)
        throw FlowDropped(FlowDropped::Reason::SessionEnded);
    emit changed();
    co_return m_parts.session.user();
}

QCoro::Task<> SessionLifecycle::signOut(SignOutOptions options)
{
    QPointer<SessionLifecycle> self(this);
    const std::optional<User> session = m_parts.session.user();
    const QString tid = session ? textOfMember(session->data.value(QLatin1String("token")).toObject().value(
                                      QLatin1String("id")))
                                : QString();
    const QString token = session ? session->token : QString();
    const bool admin = m_parts.session.isAdmin();
    const QSet<QString> roles = session ? session->roles : QSet<QString>();

    // The local session goes at once, whether or not the service can be reached.
    m_parts.changes.install(std::nullopt);

    std::optional<QCoro::Task<>> turningOff;
    try {
        if (admin) {
            // Only the roles survive, so the admin's API host preference keeps working; no token is kept.
            User kept;
            kept.data = QJsonObject();
            kept.roles = roles;
            storeUserSecurely(kept);
        } else {
            detach(removeStoredSession());
        }
        if (options.byUser)
            detach(forgetRememberedPassword());
        if (m_parts.tunnel.isUp())
            turningOff.emplace(m_parts.tunnel.switchOff());
        m_parts.changes.resetAccessModel();
        m_parts.followers.accountLeft();
        if (!options.keepServerToken && !tid.isEmpty())
            deleteServerTokenWhenPossible({tid, token});
    } catch (...) {
        // The session is gone already; what fails in the clean-up changes nothing for the user.
        logCaught(QStringLiteral("Cleaning up after signing out"));
    }
    if (turningOff) {
        try {
            co_await std::move(*turningOff);
        } catch (...) {
            logCaught(QStringLiteral("Cleaning up after signing out"));
        }
    }
    reportTo(options.onDone);
    if (self)
        emit changed();
}

void SessionLifecycle::deleteServerTokenWhenPossible(PendingDeletion deletion)
{
    m_pendingTokenDeletions.append(std::move(deletion));
    sendPendingTokenDeletion();
}

void SessionLifecycle::sendPendingTokenDeletion()
{
    const std::shared_ptr<ApiClient> &api = m_parts.api;
    const bool statusInFlight = api && api->marks().isInFlight(kStatusSection);
    if (!m_pendingTokenDeletions.isEmpty() && HostRegistry::instance().hostConfirmed() && !statusInFlight) {
        // One at a time: each deletion marks the status call in flight, which would hold back the next.
        detach(sendLeftDeletion(m_pendingTokenDeletions.takeFirst()));
    }
    if (m_pendingTokenDeletions.isEmpty())
        m_tokenDeletionRetry.stop();
    else if (!m_tokenDeletionRetry.isActive())
        m_tokenDeletionRetry.start();
}

QCoro::Task<> SessionLifecycle::sendLeftDeletion(PendingDeletion deletion)
{
    DeleteDeviceTokenOptions options;
    options.tid = deletion.tid;
    options.token = deletion.token;
    // It may run after somebody else signed in: the answer is not theirs to install.
    options.applyReturnedSession = false;
    try {
        co_await deleteDeviceToken(std::move(options));
    } catch (...) {
        // Nobody waits for it: the model's error path has dealt with the failure already.
        logCaught(QStringLiteral("Removing the signed-out device's token from the account"));
    }
}

QCoro::Task<User> SessionLifecycle::deleteDeviceToken(DeleteDeviceTokenOptions options)
{
    QPointer<SessionLifecycle> self(this);
    std::shared_ptr<ApiClient> api = m_parts.api;
    if (api) {
        NeedsRefreshOptions ask;
        ask.useServerMark = false;
        // The service takes one status request at a time; the caller may ask again once it has ended.
        if (!api->needsRefresh(kStatusSection, ask))
            throw MessageException(translate(QStringLiteral("request_in_progress")));
        api->marks().setInFlight(kStatusSection, true);
    }

    std::exception_ptr failure;
    User returned;
    try {
        requireApi(m_parts.api);
        const std::optional<User> &session = m_parts.session.user();
        const QString token = options.token.value_or(session ? session->token : QString());
        FieldMap fields;
        fields.insert(QStringLiteral("token"), token);
        fields.insert(QStringLiteral("tid"), options.tid);
        RequestOptions request;
        request.params = fields;
        const QString path = api->selectApiPath(QStringLiteral("/api/v3/user/token/delete"),
                                                QStringLiteral("/api/app/user/token/delete"));
        const ReplyEnvelope reply = co_await api->sendRequest(path, std::move(request));
        if (reply.isError())
            raiseApiError(reply);
        const QJsonObject data = dataMap(reply);
        // A refusal (the device is not this account's, the service declines) leaves the device bound; only
        // a status of the account, whose plan may have run out, is a session to keep.
        if (data.value(QLatin1String("status")).toString() != QLatin1String("ok") && !outOfTimeOrTraffic(data))
            throw MessageException(replyReason(data));
        returned = userFromStatusReply(data);
        // A reply that leaves the token out still belongs to the session that sent it.
        if (returned.token.isEmpty())
            returned.token = token;
    } catch (...) {
        failure = std::current_exception();
    }
    if (api)
        api->marks().setInFlight(kStatusSection, false);
    if (!self)
        throw FlowDropped(FlowDropped::Reason::ModelGone);
    if (failure)
        std::rethrow_exception(flowFailure(failure, true));
    if (options.applyReturnedSession && m_parts.session.isSignedIn()) {
        m_parts.changes.install(returned);
        storeSession(m_parts.session.user());
    }
    emit changed();
    co_return returned;
}

void SessionLifecycle::handleError(std::exception_ptr error, UserModelErrorOptions options)
{
    reportTo(options.onDone);
    QString message;
    if (options.checkSession) {
        const std::optional<QString> text = errorMessageOf(error);
        if (text && !text->isEmpty())
            message = *text;
        else
            error = std::make_exception_ptr(MessageException(translate(QStringLiteral("unexpected_error"))));
    }
    if (endsSession(message) && m_parts.root.isUp()) {
        m_invalidSession.handle(error, options.onError, options.notify);
        return;
    }
    reportTo(options.onError, error);
    if (options.notify)
        emit changed();
}

std::exception_ptr SessionLifecycle::flowFailure(std::exception_ptr error, bool notify, bool checkSession)
{
    std::exception_ptr reported;
    UserModelErrorOptions handling;
    handling.notify = notify;
    handling.checkSession = checkSession;
    // Called at once, or not at all when the error path takes the failure over.
    handling.onError = [&reported](std::exception_ptr shown) { reported = shown; };
    handleError(std::move(error), std::move(handling));
    return reported ? reported : std::make_exception_ptr(FlowDropped(FlowDropped::Reason::SessionEnded));
}

}  // namespace mirrow::app
