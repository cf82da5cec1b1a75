/*
 * Keeps the user's accesses in two lists and brings the session in line with them. A refresh
 * fetches the reply, reads it into local lists, sorts those, and only then replaces the members,
 * updates the user model and notifies. The requests for a single order leave the lists alone and
 * return their result to the caller. Failures are caught and passed to handleAccessModelError,
 * which either hands them to the session's flow or reports them itself. Since the model can be
 * destroyed while a request is pending, each coroutine checks a QPointer to it before touching its
 * members again.
 */
#include "access_model.h"

#include <QJsonArray>
#include <QPointer>
#include <algorithm>

#include "access_endpoints.h"
#include "api/api_client.h"
#include "api/endpoints/catalogue_endpoints.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/session/invalid_session.h"
#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/service_locator.h"

namespace mirrow::app {
namespace {

// Null while the locator has no client ready. The model can still be built then; its requests fail
// later through their usual error path.
std::shared_ptr<ApiClient> locatorApi()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<ApiClient>() ? locator.get<ApiClient>() : nullptr;
}

UserModel *noUserModel() { return nullptr; }

// Whether the account is new: its only access was paid within a second of the account's creation.
enum class NewUser { Undecided, Yes, No };

// Folded over the listed accesses one by one. The first access decides, and a second one turns Yes
// into No, since a new account has a single access. With the account created at 10:00:00.0 and the
// same order paid at 10:00:01.9, 1900 ms are cut to 1 and the answer is Yes; paid at 10:00:02.0 it
// is No.
NewUser nextNewUserState(NewUser state, const Access &access, const User *user)
{
    if (state == NewUser::Yes || state == NewUser::No)
        return NewUser::No;
    if (!access.paytime || !user || !user->init || !user->oid)
        return NewUser::No;
    const qint64 seconds = user->init->msecsTo(*access.paytime) / 1000;  // truncated towards zero
    return seconds <= 1 && access.oid == user->oid ? NewUser::Yes : NewUser::No;
}

}  // namespace

AccessModel::AccessModel(QObject *parent) : AccessModel(locatorApi(), noUserModel, parent) {}

// An empty lookup is replaced by noUserModel, so userModel() can call m_users without a check;
// calling an empty std::function would throw.
AccessModel::AccessModel(std::shared_ptr<ApiClient> api, UserModelLookup users, QObject *parent)
    : Listenable(parent), m_api(std::move(api)), m_users(users ? std::move(users) : UserModelLookup(noUserModel))
{
}

AccessModel::~AccessModel() = default;

UserModel *AccessModel::userModel() const { return m_users(); }

void AccessModel::setUserModel(UserModel *users)
{
    // The QPointer makes the lookup return null once the user model is destroyed, where a plain
    // pointer would dangle.
    m_users = [users = QPointer<UserModel>(users)] { return users.data(); };
}

std::optional<Access> AccessModel::accessOfOrder(const QString &orderId) const
{
    for (const QList<Access> *list : {&m_enabled, &m_disabled})
        for (const Access &access : *list)
            if (access.oid == orderId)
                return access;
    return std::nullopt;
}

void sortByPaytime(QList<Access> &accesses)
{
    std::stable_sort(accesses.begin(), accesses.end(), [](const Access &a, const Access &b) {
        // Exactly one of the two is paid here, and that one goes first. Two unpaid accesses
        // compare as equal below, so the stable sort keeps them in the service's order.
        if (a.paytime.has_value() != b.paytime.has_value())
            return a.paytime.has_value();
        return a.paytime && *a.paytime > *b.paytime;
    });
}

QCoro::Task<> AccessModel::refreshAccesses(std::optional<QString> token, std::optional<std::chrono::milliseconds> timeout)
{
    if (m_refreshing)
        co_return;
    // Set before the first suspension, so a second call made while the request is pending sees it
    // and returns.
    m_refreshing = true;
    QPointer<AccessModel> self(this);
    std::exception_ptr failure;
    try {
        if (!m_api)
            throw std::runtime_error("the API client is not available");
        // The local copy keeps the client alive during the request even if the model, and m_api
        // with it, is destroyed meanwhile.
        std::shared_ptr<ApiClient> api = m_api;
        const QJsonObject reply = co_await fetchUserAccesses(*api, token.value_or(QString()), timeout);
        if (!self)
            co_return;
        QPointer<UserModel> users = userModel();
        if (!users)
            throw std::runtime_error("no root view holds the user model");

        // The new lists are built aside, so a failure leaves the ones the pages show.
        const std::optional<User> &user = users->user();
        const User *session = user ? &*user : nullptr;
        bool neverPurchased = true;
        // A session without a creation time can't be judged as new, so the fold starts at No and
        // stays there.
        NewUser newUser = session && session->init ? NewUser::Undecided : NewUser::No;
        QList<Access> enabled;
        QList<Access> disabled;
        std::optional<Access> current;
        // A missing or non-array "accesses" reads as an empty array; the refresh then succeeds and
        // empties both lists.
        for (const QJsonValue &entry : reply.value(QLatin1String("accesses")).toArray()) {
            const Access access = accessFromJson(entry.toObject());
            const bool isEnabled = access.state == QLatin1String("enable");
            // An order in another state, such as "paying", or without a state is skipped entirely:
            // it counts neither as a purchase nor towards the new-user decision.
            if (!isEnabled && access.state != QLatin1String("disable"))
                continue;
            if (access.rmb > 0)
                neverPurchased = false;
            newUser = nextNewUserState(newUser, access, session);
            (isEnabled ? enabled : disabled).append(access);
            // Both sides must hold an order id, because two empty optionals would compare as
            // equal. If the order occurs twice, the later entry wins.
            if (session && session->oid && access.oid && access.oid == session->oid)
                current = access;
        }
        sortByPaytime(enabled);
        sortByPaytime(disabled);

        m_lastReply = reply;
        m_enabled = std::move(enabled);
        m_disabled = std::move(disabled);
        if (current) {
            // Copied before setCurrentAccess, so the comparison below has the earlier device
            // count. The session pointer can't be null here, as current is set only when there is
            // a session.
            const std::optional<Access> previous = session->currentAccess;
            users->setCurrentAccess(current);
            if (!previous || previous->link != current->link)
                users->notifyListeners();
        }
        // With no access listed, neverPurchased is still true only because nothing was counted, so
        // the user's flags stay as they were.
        if (!m_enabled.isEmpty() || !m_disabled.isEmpty()) {
            users->setUserNeverPurchased(neverPurchased);
            if (newUser != NewUser::Undecided)
                users->setIsNewUser(newUser == NewUser::Yes);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The request may also have failed after the model was destroyed, so this check has to come
    // before the first use of a member.
    if (!self)
        co_return;
    // Cleared on success and failure alike, and before listeners are told, so that a listener can
    // start the next refresh at once.
    m_refreshing = false;
    if (failure) {
        handleAccessModelError(failure);
        co_return;
    }
    notifyListeners();
}

QCoro::Task<QMap<QString, Access>> AccessModel::fetchOrderAccess(QString orderId, std::optional<QString> token,
                                                                 bool includeUpgrade)
{
    QPointer<AccessModel> self(this);
    QMap<QString, Access> result;
    std::exception_ptr failure;
    try {
        if (!m_api)
            throw std::runtime_error("the API client is not available");
        std::shared_ptr<ApiClient> api = m_api;
        const QJsonObject reply =
            co_await fetchAccessRequest(*api, orderId, includeUpgrade, token.value_or(QString()));
        const QJsonValue order = reply.value(QLatin1String("access"));
        // An entry that is no object adds no key, so callers can tell from a missing "order" or
        // "upgrade" that the reply had none.
        if (order.isObject())
            result.insert(QStringLiteral("order"), accessFromJson(order.toObject()));
        const QJsonValue upgrade = reply.value(QLatin1String("upgrade_access"));
        if (upgrade.isObject())
            result.insert(QStringLiteral("upgrade"), accessFromJson(upgrade.toObject()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            handleAccessModelError(failure, false);
        // Returns a fresh map, so nothing read before the failure reaches the caller.
        co_return QMap<QString, Access>();
    }
    co_return result;
}

QCoro::Task<bool> AccessModel::cancelUpgradePayment(QString orderId, std::optional<QString> token)
{
    QPointer<AccessModel> self(this);
    std::shared_ptr<ApiClient> api = m_api;
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        if (!api)
            throw std::runtime_error("the API client is not available");
        cancelled = co_await cancelUpgrade(*api, orderId, token.value_or(QString()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        handleAccessModelError(failure, false);
    co_return !failure && cancelled;
}

QCoro::Task<std::optional<QJsonObject>> AccessModel::requestUpgradeDiscount(QString orderId, int deviceCount,
                                                                            std::optional<QString> pid,
                                                                            std::optional<QString> token,
                                                                            ErrorCallback onError)
{
    QPointer<AccessModel> self(this);
    std::shared_ptr<ApiClient> api = m_api;
    std::exception_ptr failure;
    QJsonObject reply;
    try {
        if (!api)
            throw std::runtime_error("the API client is not available");
        reply = co_await fetchUpgradeDiscount(*api, orderId, deviceCount, std::move(pid), token.value_or(QString()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            handleAccessModelError(failure, false, std::move(onError));
        co_return std::nullopt;
    }
    co_return reply;
}

void AccessModel::handleAccessModelError(std::exception_ptr error, bool notify, ErrorCallback onError)
{
    const std::optional<QString> text = errorMessageOf(error);
    const QString message = text.value_or(QString());
    // An error without a text is replaced by a general translated message, so that onError gets
    // something to show. The local message stays empty for the session check that follows.
    if (message.isEmpty())
        error = std::make_exception_ptr(MessageException(translate(QStringLiteral("unexpected_error"))));
    UserModel *users = userModel();
    if (endsSession(message) && users && users->rootView().isUp()) {
        // The session's flow takes over both the callback and the notification, hence the return:
        // going on would report the same error twice.
        handleInvalidSession(*users, error, std::move(onError), notify);
        return;
    }
    if (onError) {
        // A callback that throws is logged and stops here, so the notification below still goes
        // out.
        try {
            onError(error);
        } catch (...) {
            logCaught(QStringLiteral("Reporting an access error"));
        }
    }
    if (notify)
        notifyListeners();
}

}  // namespace mirrow::app
