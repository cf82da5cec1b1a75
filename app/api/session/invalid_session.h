#pragma once

#include <QObject>
#include <exception>

#include <qcoro/qcorotask.h>

#include "session_options.h"

namespace mirrow::app {

class RootView;
class SessionState;
class UserModel;

// What ending an invalid session asks of the lifecycle: the sign-out.
class SessionSignOut {
public:
    virtual ~SessionSignOut() = default;
    // Completes when the tunnel is down; never raises.
    virtual QCoro::Task<> signOut(SignOutOptions options) = 0;
};

// Ends a session the service no longer accepts. A signed-in user sees the device-logged-out dialog once, over
// the session's screen; when it closes, the session is signed out (the service's token is already gone) and
// the screen returns home. Errors that arrive while the dialog is pending are dropped. A user who is not
// signed in only gets the error through `onError`. `changed` tells the model's listeners.
class InvalidSession : public QObject {
    Q_OBJECT
public:
    InvalidSession(const SessionState &session, RootView &root, SessionSignOut &signOut);

    void handle(std::exception_ptr error, ErrorCallback onError, bool notify = true);
    // Whether the dialog is shown or about to be, until its flow has ended.
    bool dialogShown() const { return m_dialogShown; }

signals:
    void changed();

private:
    QCoro::Task<> showDeviceLoggedOut();

    const SessionState &m_session;
    RootView &m_root;
    SessionSignOut &m_signOut;
    bool m_dialogShown = false;
};

// The same for `model`'s session, for the code that holds the model.
void handleInvalidSession(UserModel &model, std::exception_ptr error, ErrorCallback onError, bool notify = true);

// Lets the translations hand their invalid-session failures to the session's user model, so a refused token
// ends the session there as it does for the model's own requests. While the model's screen is not up (the
// dialog's parent) the failure stays with the translations' caller.
void installInvalidSessionHandlers(UserModel *users);

}  // namespace mirrow::app
