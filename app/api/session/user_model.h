#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "async/async_result.h"
#include "core/listenable.h"
#include "core/navigation/root_view.h"
#include "session_dependencies.h"
#include "account_records.h"
#include "per_user_records.h"
#include "session_changes.h"
#include "session_errors.h"
#include "session_state.h"
#include "session_options.h"
#include "user.h"

namespace mirrow::app {

class AccessModel;
class AccountFlows;
class SessionLifecycle;
struct SignUpRequest;

// The app's one store of account state: the installed session and everything that belongs to its user.
// The root view provides one to every page; a background job makes its own to read the stored session.
// It is the front the screens use, over the parts that do the work: the session itself (SessionState), the
// user's records (AccountRecords), the changes that install and announce them (SessionChanges), the
// lifecycle of the session with the end of an invalid one (SessionLifecycle) and the account flows
// (AccountFlows). Each part gets only the state and neighbours it uses, never the front. Listeners are
// notified by the operations that say so; setSession and the flag setters never notify.
class UserModel : public Listenable, public SessionUser {
    Q_OBJECT
public:
    // The read of the stored session (`sessionLoaded`) starts on the event loop's next turn, once the model
    // is built.
    explicit UserModel(SessionDependencies dependencies, QObject *parent = nullptr);
    ~UserModel() override;

    // --- Session ---------------------------------------------------------------------------------------
    const std::optional<User> &user() const { return m_session.user(); }
    const std::optional<User> &installedUser() const override { return m_session.user(); }
    // Completes with the stored session once the read that the constructor started is done.
    const AsyncResult<std::optional<User>> &sessionLoaded() const;
    // Reads the stored session into the model; an admin's signed-out copy only restores `retainedRoles`.
    // A store that does not answer leaves the model as it is and is read again a little later.
    QCoro::Task<std::optional<User>> loadStoredSession();
    // Why the stored session could not be read (the secure storage's reason); empty once it was read.
    const QString &storedSessionProblem() const;
    // Installs the next session (or none); callers notify afterwards.
    void setSession(std::optional<User> next) { m_changes.install(std::move(next)); }

    // A registered account that the service accepts; one whose plan time or traffic ran out still is.
    bool isSignedIn() const { return m_session.isSignedIn(); }
    // "anonymous", "guest", "new", "free", "free_purchased", or the access type of a paid plan.
    QString userKind() const { return m_session.userKind(); }
    // Time left until the plan ends; zero under one second.
    std::chrono::milliseconds remainingPlanTime() const { return m_session.remainingPlanTime(); }
    bool isAdmin() const { return m_session.isAdmin(); }
    bool hasRole(const QString &role) const { return m_session.hasRole(role); }
    // Roles of a signed-out admin's stored copy; they keep the admin's API host preference working.
    const QSet<QString> &retainedRoles() const { return m_session.retainedRoles(); }

    bool isNewUser() const { return m_session.isNewUser(); }
    bool userNeverPurchased() const { return m_session.userNeverPurchased(); }
    void setIsNewUser(bool value) { m_changes.setFlag(SessionState::Flag::NewUser, value); }
    void setUserNeverPurchased(bool value) { m_changes.setFlag(SessionState::Flag::NeverPurchased, value); }
    // Replaces the installed session's current access (the access refresh); no notification.
    void setCurrentAccess(std::optional<Access> access) { m_session.setCurrentAccess(std::move(access)); }
    // Sets the installed session's check-in counters; nothing without a session. No notification.
    void setCheckInCounts(int checkedIn, int limit) { m_session.setCheckInCounts(checkedIn, limit); }

    // --- Per-user state --------------------------------------------------------------------------------
    const AccountRecords &records() const { return m_records; }
    const QList<QJsonObject> &pointsHistory() const { return m_records.pointsHistory(); }
    const std::optional<AgentInfo> &agentInfo() const { return m_records.agentInfo(); }
    const QList<WithdrawalOption> &withdrawalOptions() const { return m_records.withdrawalOptions(); }
    const QList<Coupon> &unusedCoupons() const { return m_records.unusedCoupons(); }
    const QList<Coupon> &usedCoupons() const { return m_records.usedCoupons(); }
    const QList<StoreCredit> &storeCredits() const { return m_records.storeCredits(); }
    const QHash<QString, QJsonObject> &inAppReadMeta() const { return m_records.inAppReadMeta(); }
    const QHash<QString, QList<QJsonObject>> &inAppMessages() const { return m_records.inAppMessages(); }
    int unreadInAppCount() const { return m_records.unreadInAppCount(); }
    // Writers for the features that fetch these records.
    void setPointsHistory(QList<QJsonObject> history) { m_records.setPointsHistory(std::move(history)); }
    void setWithdrawalOptions(QList<WithdrawalOption> options) { m_records.setWithdrawalOptions(std::move(options)); }
    void setCoupons(QList<Coupon> unused, QList<Coupon> used) { m_records.setCoupons(std::move(unused), std::move(used)); }
    void setStoreCredits(QList<StoreCredit> credits) { m_records.setStoreCredits(std::move(credits)); }
    void setInAppMessages(QHash<QString, QList<QJsonObject>> messages, QHash<QString, QJsonObject> readMeta,
                          int unreadCount)
    {
        m_records.setInAppMessages(std::move(messages), std::move(readMeta), unreadCount);
    }
    // Installs the agent record, with the session's e-mail when the record has none. No notification.
    void setAgentInfo(std::optional<AgentInfo> info) { m_changes.setAgentInfo(std::move(info)); }
    // Forgets every record of the previous user and the fetch times of their sections.
    void clearPerUserState() { m_changes.clearPerUserState(); }

    // --- Session lifecycle (SessionLifecycle) ----------------------------------------------------------
    // Fetches and installs the user's status and notifies; answers the installed session (without a
    // request when `maxAge` finds it recent enough). Throws as the account flows do.
    QCoro::Task<std::optional<User>> refreshUserStatus(RefreshUserOptions options = {});
    // The same for callers that only want it done. Never raises: a failure went through the error path,
    // which told the listeners.
    QCoro::Task<> refreshUser(RefreshUserOptions options = {});
    // Drops the session at once and, when a host is known, asks the service to forget this device's token;
    // completes when the tunnel is down. Never raises.
    QCoro::Task<> signOut(SignOutOptions options = {});
    // Removes one device token from the account and answers the status the service returned. Throws as the
    // account flows do; the busy text while a status request is in flight.
    QCoro::Task<User> deleteDeviceToken(DeleteDeviceTokenOptions options);
    // The server-token deletions sign-out left for later (no confirmed host, or a status call in flight);
    // each is sent once it can run.
    qsizetype pendingTokenDeletions() const;
    // The one error path of the model's operations: ends a session the service no longer accepts,
    // otherwise reports the error to `onError` and notifies.
    void handleUserModelError(std::exception_ptr error, UserModelErrorOptions options = {});
    // The accesses the session's current access is looked up in; the composition root connects them.
    void setAccessModel(AccessModel *accesses) { m_changes.setAccessModel(accesses); }
    // Empties the connected access model without notifying.
    void resetAccessModel() { m_changes.resetAccessModel(); }

    // --- Account flows (AccountFlows): each answers as its task's value or a thrown error; see there.
    QCoro::Task<QList<QJsonObject>> checkDeviceLimit(QString name, QString password);
    QCoro::Task<User> signIn(QString name, QString password, std::optional<QString> tid);
    QCoro::Task<QJsonObject> sendVerificationCode(QString purpose, QString name, std::optional<QString> kind,
                                                  std::optional<bool> resend);
    QCoro::Task<QStringList> suggestUsernames();
    QCoro::Task<User> signUp(SignUpRequest request);
    QCoro::Task<User> changePassword(QString name, QString password, QString code);
    QCoro::Task<User> continueAsGuest();
    QCoro::Task<> resetPassword(QString newPassword);
    QCoro::Task<> sendContactCode(std::optional<QString> contact, QString kind, QString password,
                                  std::optional<QString> confirmContact = std::nullopt);
    QCoro::Task<User> confirmContactVerification(QString code, QString contact, QString kind, QString password);
    // The name a code was requested for to the last captcha picture (base64) the service sent for it.
    static QHash<QString, QString> &captchaImages();

    // Whether the device-logged-out dialog of an invalid session is shown or about to be.
    bool invalidSessionDialogShown() const;

    const UserModelServices &services() const { return m_deps.services; }
    const SessionDependencies &dependencies() const { return m_deps; }
    RootView &rootView() const { return m_deps.root; }
    SessionLifecycle &lifecycle() { return *m_lifecycle; }

private:
    SessionDependencies m_deps;
    SessionState m_session;
    AccountRecords m_records;
    SessionChanges m_changes;
    std::unique_ptr<SessionLifecycle> m_lifecycle;
    std::unique_ptr<AccountFlows> m_flows;
};

}  // namespace mirrow::app
