#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "async/async_result.h"
#include "invalid_session.h"
#include "session_options.h"
#include "user.h"

namespace mirrow::app {

class ApiClient;
class RootView;
class SessionChanges;
class SessionFollowers;
class SessionState;
class TunnelSwitchOff;

// What the lifecycle keeps current and works through: the installed session, the changes that install and
// announce it, and the neighbours of the session it calls.
struct LifecycleParts {
    SessionState &session;
    SessionChanges &changes;
    // None in a context without the service; what needs it fails through the error path.
    std::shared_ptr<ApiClient> api;
    TunnelSwitchOff &tunnel;
    SessionFollowers &followers;
    // The screen whose being up lets an invalid session end with the device-logged-out dialog.
    RootView &root;
};

// Keeps the model's session current and ends it: the read of the stored session, the status refresh,
// sign-out, device-token deletion (with the ones sign-out leaves for later) and the one error path of the
// model's operations, with the end of an invalid session. It installs through SessionChanges; `changed`
// tells the model's listeners.
class SessionLifecycle : public QObject, public SessionSignOut {
    Q_OBJECT
public:
    explicit SessionLifecycle(LifecycleParts parts);
    ~SessionLifecycle() override;

    // Starts the read of the stored session; `sessionLoaded` completes with its result.
    void startStoredSessionRead();
    const AsyncResult<std::optional<User>> &sessionLoaded() const { return m_sessionLoaded; }
    QCoro::Task<std::optional<User>> loadStoredSession();
    const QString &storedSessionProblem() const { return m_storedSessionProblem; }

    QCoro::Task<User> fetchUserStatus(QString token, bool devices, bool used, std::optional<QString> node,
                                      std::optional<std::chrono::milliseconds> timeout);
    // Fetches and installs the user's status and notifies; answers the installed session (the installed
    // one, without notifying, when `maxAge` finds it recent enough). A failure goes through the error path
    // (notifying when `notifyOnError`) and is thrown; FlowDropped when the error path took it over or the
    // answer was dropped because the session it asked for went meanwhile.
    QCoro::Task<std::optional<User>> refresh(RefreshUserOptions options, bool notifyOnError = true);
    QCoro::Task<> signOut(SignOutOptions options) override;
    // Removes one device token; answers the status the service returned. Throws what failed after the
    // error path, or the busy text while a status request is in flight.
    QCoro::Task<User> deleteDeviceToken(DeleteDeviceTokenOptions options);
    qsizetype pendingTokenDeletions() const { return m_pendingTokenDeletions.size(); }

    void handleError(std::exception_ptr error, UserModelErrorOptions options);
    // Runs the error path for a flow and answers what the flow throws: the error as its caller should see
    // it, or FlowDropped when the path took the error over.
    std::exception_ptr flowFailure(std::exception_ptr error, bool notify, bool checkSession = true);
    InvalidSession &invalidSession() { return m_invalidSession; }

signals:
    void changed();

private:
    // A token deletion sign-out left behind: only what the request needs, never a caller's callback.
    struct PendingDeletion {
        QString tid;
        QString token;
    };
    QCoro::Task<> readStoredSession();
    QCoro::Task<> retryStoredSession();
    void deleteServerTokenWhenPossible(PendingDeletion deletion);
    void sendPendingTokenDeletion();
    QCoro::Task<> sendLeftDeletion(PendingDeletion deletion);

    LifecycleParts m_parts;
    InvalidSession m_invalidSession;
    AsyncResult<std::optional<User>> m_sessionLoaded;
    QString m_storedSessionProblem;
    QList<PendingDeletion> m_pendingTokenDeletions;
    QTimer m_tokenDeletionRetry;
};

}  // namespace mirrow::app
