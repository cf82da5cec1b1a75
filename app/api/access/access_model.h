#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "access.h"
#include "api/session/session_options.h"
#include "core/listenable.h"

namespace mirrow::app {

class ApiClient;
class UserModel;

// The user's enabled and disabled accesses; the root view provides one to every page. The access refresh
// fills it; the session reads it to find the access of the current order and empties it at sign-out.
class AccessModel : public Listenable {
    Q_OBJECT
public:
    // Finds the app-wide user model; none until the composition root connects one.
    using UserModelLookup = std::function<UserModel *()>;

    // Takes the locator's API client.
    explicit AccessModel(QObject *parent = nullptr);
    AccessModel(std::shared_ptr<ApiClient> api, UserModelLookup users, QObject *parent = nullptr);
    ~AccessModel() override;

    // The session whose user the accesses belong to; the composition root connects it.
    void setUserModel(UserModel *users);

    const std::optional<QJsonObject> &lastReply() const { return m_lastReply; }
    const QList<Access> &enabledAccesses() const { return m_enabled; }
    const QList<Access> &disabledAccesses() const { return m_disabled; }
    bool refreshing() const { return m_refreshing; }

    void setAccesses(std::optional<QJsonObject> reply, QList<Access> enabled, QList<Access> disabled)
    {
        m_lastReply = std::move(reply);
        m_enabled = std::move(enabled);
        m_disabled = std::move(disabled);
    }

    // The first access of the order, enabled ones first; none when neither list holds it.
    std::optional<Access> accessOfOrder(const QString &orderId) const;

    // Forgets the last reply and both lists without notifying.
    void reset() { setAccesses(std::nullopt, {}, {}); }

    // Fetches the user's accesses and keeps the session's current access and purchase flags in step. A
    // refresh asked for while one runs returns at once. Never raises; the lists change only when the whole
    // reply was read.
    QCoro::Task<> refreshAccesses(std::optional<QString> token,
                                  std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // One order: "order" and, when asked for and pending, "upgrade"; empty on failure. Never raises.
    QCoro::Task<QMap<QString, Access>> fetchOrderAccess(QString orderId, std::optional<QString> token,
                                                        bool includeUpgrade = false);
    // Asks the service to cancel the payment that upgrades `orderId`. True when it confirmed; false on any
    // failure, which went the model's error way without a notification. Never raises.
    QCoro::Task<bool> cancelUpgradePayment(QString orderId, std::optional<QString> token);
    // The upgrade price of `orderId` for `deviceCount` devices (sent only above 0) and, when given, the
    // plan `pid`: the service's reply map, or none when it failed (then `onError` heard why, once).
    QCoro::Task<std::optional<QJsonObject>> requestUpgradeDiscount(QString orderId, int deviceCount,
                                                                   std::optional<QString> pid,
                                                                   std::optional<QString> token,
                                                                   ErrorCallback onError = {});
    // The model's error path: an invalid session ends through the session's flow, else `onError` and a
    // notification when `notify` is set.
    void handleAccessModelError(std::exception_ptr error, bool notify = true, ErrorCallback onError = {});

private:
    UserModel *userModel() const;

    std::shared_ptr<ApiClient> m_api;
    UserModelLookup m_users;
    std::optional<QJsonObject> m_lastReply;
    QList<Access> m_enabled;
    QList<Access> m_disabled;
    bool m_refreshing = false;
};

// The accesses of the reply sorted for the lists: newest payment first, unpaid ones last, stable otherwise.
void sortByPaytime(QList<Access> &accesses);

}  // namespace mirrow::app
