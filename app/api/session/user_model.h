#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/auth/account_callbacks.h"
#include "async/async_result.h"
#include "core/listenable.h"
#include "per_user_records.h"
#include "session_options.h"
#include "user.h"

namespace mirrow::app {

class AccessModel;
class AnalyticsService;
class ApiClient;
class PreferencesStore;
class TunnelState;
struct SignUpRequest;

// The services a model works through; any may be missing (a model made before the services exist, or a
// test), and what needs a missing one does nothing or fails through the model's error path.
struct UserModelServices {
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<TunnelState> vpn;

    // The locator's services that are ready.
    static UserModelServices fromLocator();
};

// The app's one store of account state: the installed session and everything that belongs to its user.
// The root view provides one to every page; a background job makes its own to read the stored session.
// Listeners are notified by the operations that say so; setSession and the flag setters never notify.
class UserModel : public Listenable {
    Q_OBJECT
public:
    // Takes the locator's services; the read of the stored session (`sessionLoaded`) starts on the event
    // loop's next turn, once the model is built.
    explicit UserModel(QObject *parent = nullptr);
    explicit UserModel(UserModelServices services, QObject *parent = nullptr);
    ~UserModel() override;

    // --- Session ---------------------------------------------------------------------------------------
    const std::optional<User> &user() const { return m_user; }
    // Completes with the stored session once the read that the constructor started is done.
    const AsyncResult<std::optional<User>> &sessionLoaded() const { return m_sessionLoaded; }
    // Reads the stored session into the model; an admin's signed-out copy only restores `retainedRoles`.
    // A store that does not answer leaves the model as it is and is read again a little later.
    QCoro::Task<std::optional<User>> loadStoredSession();
    // Why the stored session could not be read (the secure storage's reason); empty once it was read.
    const QString &storedSessionProblem() const { return m_storedSessionProblem; }
    // Installs the next session (or none); callers notify afterwards.
    void setSession(std::optional<User> next);

    // A registered account that the service accepts; one whose plan time or traffic ran out still is.
    bool isSignedIn() const;
    // "anonymous", "guest", "new", "free", "free_purchased", or the access type of a paid plan.
    QString userKind() const;
    // Time left until the plan ends; zero under one second.
    std::chrono::milliseconds remainingPlanTime() const;
    bool isAdmin() const;
    bool hasRole(const QString &role) const;
    // Roles of a signed-out admin's stored copy; they keep the admin's API host preference working.
    const QSet<QString> &retainedRoles() const { return m_retainedRoles; }

    bool isNewUser() const;
    bool userNeverPurchased() const;
    void setIsNewUser(bool value);
    void setUserNeverPurchased(bool value);
    // Replaces the installed session's current access (the access refresh); no notification.
    void setCurrentAccess(std::optional<Access> access);
    // Sets the installed session's check-in counters; nothing without a session. No notification.
    void setCheckInCounts(int checkedIn, int limit);

    // --- Per-user state --------------------------------------------------------------------------------
    const QList<QJsonObject> &pointsHistory() const { return m_pointsHistory; }
    const std::optional<AgentInfo> &agentInfo() const { return m_agentInfo; }
    const QList<WithdrawalOption> &withdrawalOptions() const { return m_withdrawalOptions; }
    const QList<Coupon> &unusedCoupons() const { return m_unusedCoupons; }
    const QList<Coupon> &usedCoupons() const { return m_usedCoupons; }
    const QList<StoreCredit> &storeCredits() const { return m_storeCredits; }
    const QHash<QString, QJsonObject> &inAppReadMeta() const { return m_inAppReadMeta; }
    const QHash<QString, QList<QJsonObject>> &inAppMessages() const { return m_inAppMessages; }
    int unreadInAppCount() const { return m_unreadInAppCount; }
    // Writers for the features that fetch these records.
    void setPointsHistory(QList<QJsonObject> history) { m_pointsHistory = std::move(history); }
    void setWithdrawalOptions(QList<WithdrawalOption> options) { m_withdrawalOptions = std::move(options); }
    void setCoupons(QList<Coupon> unused, QList<Coupon> used);
    void setStoreCredits(QList<StoreCredit> credits) { m_storeCredits = std::move(credits); }
    void setInAppMessages(QHash<QString, QList<QJsonObject>> messages, QHash<QString, QJsonObject> readMeta,
                          int unreadCount);
    // Installs the agent record, with the session's e-mail when the record has none. No notification.
    void setAgentInfo(std::optional<AgentInfo> info);
    // Forgets every record of the previous user and the fetch times of their sections.
    void clearPerUserState();
    // Publishes a new user kind: node list fetched again, menus, placements, analytics and log attributes.
    void announceUserKind(const QString &kind);

    // --- Session lifecycle -----------------------------------------------------------------------------
    // The user's status from the service; raises ApiException or MessageException.
    QCoro::Task<User> fetchUserStatus(QString token, bool devices = false, bool used = false,
                                      std::optional<QString> node = std::nullopt,
                                      std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Fetches and installs the user's status. Never raises.
    QCoro::Task<> refreshUser(RefreshUserOptions options = {});
    // Drops the session at once and, when a host is known, asks the service to forget this device's token;
    // completes when the tunnel is down. Never raises.
    QCoro::Task<> signOut(SignOutOptions options = {});
    // Removes one device token from the account. Never raises.
    QCoro::Task<> deleteDeviceToken(DeleteDeviceTokenOptions options);
    // The server-token deletions sign-out left for later (no confirmed host, or a status call in flight);
    // each is sent once it can run.
    qsizetype pendingTokenDeletions() const { return m_pendingTokenDeletions.size(); }
    // The one error path of the model's operations: ends a session the service no longer accepts,
    // otherwise reports the error to `onError` and notifies.
    void handleUserModelError(std::exception_ptr error, UserModelErrorOptions options = {});
    // The accesses the session's current access is looked up in; the composition root connects them.
    void setAccessModel(AccessModel *accesses);
    // Empties the connected access model without notifying.
    void resetAccessModel();

    // --- Account flows (api/auth/): sign-in, sign-up, codes, guest session, contact and password updates.
    // None raises: failures go through handleUserModelError. The ones that install a session share the
    // "user_status" mark with every status refresh and wait (a bounded time) for one in flight.
    QCoro::Task<> checkDeviceLimit(QString name, QString password, DeviceListCallback onSuccess, ErrorCallback onError);
    QCoro::Task<> signIn(QString name, QString password, std::optional<QString> tid, UserCallback onSuccess,
                         ErrorCallback onError);
    QCoro::Task<> sendVerificationCode(QString purpose, QString name, std::optional<QString> kind,
                                       std::optional<bool> resend, ReplyDataCallback onSuccess, ErrorCallback onError);
    QCoro::Task<> suggestUsernames(NamesCallback onSuccess, ErrorCallback onError);
    QCoro::Task<> signUp(SignUpRequest request, UserCallback onSuccess, ErrorCallback onError);
    QCoro::Task<> changePassword(QString name, QString password, QString code, UserCallback onSuccess,
                                 ErrorCallback onError);
    QCoro::Task<> continueAsGuest(DoneCallback onDone, UserCallback onSuccess, ErrorCallback onError);
    QCoro::Task<> resetPassword(QString newPassword, DoneCallback onDone, std::function<void()> onSuccess,
                                ErrorCallback onError);
    QCoro::Task<> confirmContactVerification(QString code, QString contact, QString kind, QString password,
                                             DoneCallback onDone, UserCallback onSuccess, ErrorCallback onError);
    // The name a code was requested for to the last captcha picture (base64) the service sent for it; one
    // map for the whole process.
    static QHash<QString, QString> &captchaImages();

    bool invalidSessionDialogShown() const { return m_invalidSessionDialogShown; }
    void setInvalidSessionDialogShown(bool shown) { m_invalidSessionDialogShown = shown; }

    const UserModelServices &services() const { return m_services; }

private:
    QCoro::Task<> readStoredSession();
    QCoro::Task<> retryStoredSession();
    std::shared_ptr<AnalyticsService> analytics() const;
    // Sets one of the two flags and, when the kind changes, announces it and stores the preference.
    void setKindFlag(std::optional<bool> &flag, const QString &preferenceKey, bool value);
    bool readFlag(std::optional<bool> &flag, const QString &preferenceKey) const;
    // Keeps a sign-out's token deletion and sends it as soon as a host is confirmed and no status call is
    // in flight, one at a time.
    void deleteServerTokenWhenPossible(DeleteDeviceTokenOptions deletion);
    void sendPendingTokenDeletion();

    UserModelServices m_services;
    mutable std::shared_ptr<AnalyticsService> m_analytics;
    AsyncResult<std::optional<User>> m_sessionLoaded;
    QString m_storedSessionProblem;
    bool m_invalidSessionDialogShown = false;
    QList<DeleteDeviceTokenOptions> m_pendingTokenDeletions;
    QTimer m_tokenDeletionRetry;
    std::optional<User> m_user;
    QPointer<AccessModel> m_accesses;
    mutable std::optional<bool> m_isNewUser;
    mutable std::optional<bool> m_userNeverPurchased;
    QList<QJsonObject> m_pointsHistory;
    std::optional<AgentInfo> m_agentInfo;
    QList<WithdrawalOption> m_withdrawalOptions;
    QList<Coupon> m_unusedCoupons;
    QList<Coupon> m_usedCoupons;
    QList<StoreCredit> m_storeCredits;
    QSet<QString> m_retainedRoles;
    QHash<QString, QJsonObject> m_inAppReadMeta;
    QHash<QString, QList<QJsonObject>> m_inAppMessages;
    int m_unreadInAppCount = 0;
};

// The texts that end a session, compared exactly with an error's message.
bool endsSession(const QString &message);

// The user-facing message of an error: an ApiException's message, a MessageException's text; none when it
// has no text.
std::optional<QString> errorMessageOf(std::exception_ptr error);

}  // namespace mirrow::app
