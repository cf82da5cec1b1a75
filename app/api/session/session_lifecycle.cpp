// The operations that keep the installed session current and end it: status refresh, sign-out, token
// deletion and the one error path of the model.
#include <QPointer>

#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/hosts/host_registry.h"
#include "core/guarded_scope.h"
#include "core/helpers/report_to.h"
#include "core/i18n/locale_model.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/router/app_navigation.h"
#include "core/secure/secure_store.h"
#include "invalid_session.h"
#include "session_hooks.h"
#include "user_model.h"

namespace mirrow::app {
namespace {

const QString kStatusSection = QStringLiteral("user_status");
const QString kDeviceSuffix = QStringLiteral("_device");
// How often a sign-out's token deletion that could not run yet looks again whether it can.
constexpr std::chrono::milliseconds kTokenDeletionRetry{std::chrono::seconds(2)};

bool outOfTimeOrTraffic(const QJsonObject &data)
{
    const QString reason = data.value(QLatin1String("reason")).toString();
    return reason == QLatin1String("not time") || reason == QLatin1String("not flow");
}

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

std::shared_ptr<ApiClient> requireApi(const UserModelServices &services)
{
    if (!services.api)
        throw std::runtime_error("the API client is not available");
    return services.api;
}

QCoro::Task<> turnOffInBackground()
{
    try {
        co_await sessionHooks().turnOff();
    } catch (...) {
        logCaught(QStringLiteral("Switching the tunnel off in the background"));
    }
}

}  // namespace

QCoro::Task<User> UserModel::fetchUserStatus(QString token, bool devices, bool used, std::optional<QString> node,
                                             std::optional<std::chrono::milliseconds> timeout)
{
    std::shared_ptr<ApiClient> api = requireApi(m_services);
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

QCoro::Task<> UserModel::refreshUser(RefreshUserOptions options)
{
    QPointer<UserModel> self(this);
    std::shared_ptr<ApiClient> api = m_services.api;
    if (options.maxAge && api) {
        NeedsRefreshOptions ask;
        ask.useServerMark = false;
        ask.maxAge = options.maxAge;
        if (!api->needsRefresh(kStatusSection, ask)) {
            // The installed session is recent enough (or a refresh is under way): that is the answer.
            reportTo(options.onDone);
            reportTo(options.onSuccess, options.successValue.value_or(
                                          m_user ? QVariant::fromValue(*m_user) : QVariant()));
            co_return;
        }
    }
    if (api)
        api->marks().setInFlight(kStatusSection, true);

    std::exception_ptr failure;
    try {
        const QString token = options.token.value_or(m_user ? m_user->token : QString());
        const std::optional<QString> askedFor = m_user ? std::optional<QString>(m_user->token) : std::nullopt;
        User fetched = co_await fetchUserStatus(token, options.devices, options.used, options.node, options.timeout);
        if (!self) {
            api->marks().setInFlight(kStatusSection, false);
            reportTo(options.onDone);
            co_return;
        }
        // The session this asked for went (signed out, deleted with the account) or was replaced while the
        // request ran: the answer speaks for it and must not bring it back.
        const std::optional<QString> installed = m_user ? std::optional<QString>(m_user->token) : std::nullopt;
        if (!options.token && installed != askedFor) {
            api->marks().setInFlight(kStatusSection, false);
            reportTo(options.onDone);
            co_return;
        }
        if (options.markNew) {
            setIsNewUser(true);
            setUserNeverPurchased(true);
        }
        setSession(std::move(fetched));
        storeSession(m_user);
        api->markFetched(kStatusSection);
        if (options.devices) {
            MarkFetchedOptions device;
            device.suffix = kDeviceSuffix;
            api->markFetched(kStatusSection, device);
        }
        if (m_user && outOfTimeOrTraffic(m_user->data))
            detach(turnOffInBackground());
    } catch (...) {
        failure = std::current_exception();
    }
    // The mark belongs to the shared client: a model that went away must not leave it set for the others.
    if (api)
        api->marks().setInFlight(kStatusSection, false);
    if (!self) {
        reportTo(options.onDone);
        co_return;
    }
    if (failure) {
        UserModelErrorOptions handling;
        handling.onError = options.onError;
        handling.onDone = options.onDone;
        handling.checkSession = options.checkSession;
        handleUserModelError(failure, std::move(handling));
        co_return;
    }
    reportTo(options.onDone);
    reportTo(options.onSuccess, options.successValue.value_or(m_user ? QVariant::fromValue(*m_user) : QVariant()));
    notifyListeners();
}

QCoro::Task<> UserModel::signOut(SignOutOptions options)
{
    QPointer<UserModel> self(this);
    const std::optional<User> session = m_user;
    const QString tid = session ? textOfMember(session->data.value(QLatin1String("token")).toObject().value(
                                      QLatin1String("id")))
                                : QString();
    const QString token = session ? session->token : QString();
    const bool admin = isAdmin();
    const QSet<QString> roles = session ? session->roles : QSet<QString>();

    // The local session goes at once, whether or not the service can be reached.
    setSession(std::nullopt);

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
        SessionHooks &hooks = sessionHooks();
        if (hooks.tunnelUp())
            turningOff.emplace(hooks.turnOff());
        resetAccessModel();
        hooks.resetStoreModel();
        if (!options.keepServerToken && !tid.isEmpty()) {
            DeleteDeviceTokenOptions deletion;
            deletion.tid = tid;
            deletion.token = token;
            deletion.applyReturnedSession = false;
            deleteServerTokenWhenPossible(std::move(deletion));
        }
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
        notifyListeners();
}

void UserModel::deleteServerTokenWhenPossible(DeleteDeviceTokenOptions deletion)
{
    m_pendingTokenDeletions.append(std::move(deletion));
    if (!m_tokenDeletionRetry.isActive()) {
        m_tokenDeletionRetry.setInterval(kTokenDeletionRetry);
        QObject::connect(&m_tokenDeletionRetry, &QTimer::timeout, this, &UserModel::sendPendingTokenDeletion,
                         Qt::UniqueConnection);
    }
    sendPendingTokenDeletion();
}

void UserModel::sendPendingTokenDeletion()
{
    const bool statusInFlight = m_services.api && m_services.api->marks().isInFlight(kStatusSection);
    if (m_pendingTokenDeletions.isEmpty() || !HostRegistry::instance().hostConfirmed() || statusInFlight) {
        if (m_pendingTokenDeletions.isEmpty())
            m_tokenDeletionRetry.stop();
        else if (!m_tokenDeletionRetry.isActive())
            m_tokenDeletionRetry.start();
        return;
    }
    // One at a time: each deletion marks the status call in flight, which would hold back the next.
    detach(deleteDeviceToken(m_pendingTokenDeletions.takeFirst()));
    if (m_pendingTokenDeletions.isEmpty())
        m_tokenDeletionRetry.stop();
    else if (!m_tokenDeletionRetry.isActive())
        m_tokenDeletionRetry.start();
}

QCoro::Task<> UserModel::deleteDeviceToken(DeleteDeviceTokenOptions options)
{
    QPointer<UserModel> self(this);
    std::shared_ptr<ApiClient> api = m_services.api;
    if (api) {
        NeedsRefreshOptions ask;
        ask.useServerMark = false;
        if (!api->needsRefresh(kStatusSection, ask))
            co_return;
        api->marks().setInFlight(kStatusSection, true);
    }

    std::exception_ptr failure;
    User returned;
    try {
        requireApi(m_services);
        const QString token = options.token.value_or(m_user ? m_user->token : QString());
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
        co_return;
    if (failure) {
        UserModelErrorOptions handling;
        handling.onError = options.onError;
        handleUserModelError(failure, std::move(handling));
        co_return;
    }
    if (options.applyReturnedSession && isSignedIn()) {
        setSession(returned);
        storeSession(m_user);
    }
    reportTo(options.onSuccess, returned);
    notifyListeners();
}

void UserModel::handleUserModelError(std::exception_ptr error, UserModelErrorOptions options)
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
    QWidget *root = rootNavigatorKey().currentContext();
    if (endsSession(message) && root) {
        handleInvalidSession(*this, root, error, options.onError, options.notify);
        return;
    }
    reportTo(options.onError, error);
    if (options.notify)
        notifyListeners();
}

}  // namespace mirrow::app
