#include "invalid_session.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "core/navigation/root_view.h"
#include "session_lifecycle.h"
#include "session_state.h"
#include "user_model.h"

namespace mirrow::app {
namespace {

DialogRequest deviceLoggedOutDialog()
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::App;
    request.title = translate(QStringLiteral("device_logged_out_title"));
    request.titleColour = QStringLiteral("#e53935");
    request.paragraphs.append({translate(QStringLiteral("device_logged_out_msg"))});
    return request;
}

}  // namespace

InvalidSession::InvalidSession(const SessionState &session, RootView &root, SessionSignOut &signOut)
    : m_session(session), m_root(root), m_signOut(signOut)
{
}

void InvalidSession::handle(std::exception_ptr error, ErrorCallback onError, bool notify)
{
    if (!m_session.isSignedIn()) {
        if (onError) {
            try {
                onError(error);
            } catch (...) {
                // A caller's handler must not break the error path.
                logCaught(QStringLiteral("Handling an invalid session"));
            }
        }
        if (notify)
            emit changed();
        return;
    }
    if (m_dialogShown)
        return;
    m_dialogShown = true;
    QTimer::singleShot(0, this, [this] { detach(showDeviceLoggedOut()); });
}

// After the dialog: the sign-out, then home on the session's screen with every dialog above it closed. The
// flow ends once its session is gone: the session belongs to its screen, so a screen mounted since is left
// alone.
QCoro::Task<> InvalidSession::showDeviceLoggedOut()
{
    QPointer<InvalidSession> self(this);
    if (!m_root.isUp()) {
        // Nothing could be shown: let the next refusal try again instead of dropping every later one.
        m_dialogShown = false;
        co_return;
    }
    try {
        const AsyncResult<QVariant> shown = m_root.showDialog(deviceLoggedOutDialog());
        co_await shown;
    } catch (...) {
        logCaught(QStringLiteral("Showing the device-logged-out dialog"));
    }
    if (!self)
        co_return;
    SignOutOptions signOut;
    signOut.keepServerToken = true;
    co_await m_signOut.signOut(std::move(signOut));
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    // The session (and the screen it served) may have been taken down while the flow slept.
    if (!self)
        co_return;
    m_root.goHome();
    m_dialogShown = false;
}

void handleInvalidSession(UserModel &model, std::exception_ptr error, ErrorCallback onError, bool notify)
{
    model.lifecycle().invalidSession().handle(std::move(error), std::move(onError), notify);
}

void installInvalidSessionHandlers(UserModel *users)
{
    LocaleModel::instance().hooks().handleInvalidSession = [users = QPointer<UserModel>(users)](
                                                               std::exception_ptr error,
                                                               const LocaleErrorCallback &onError) {
        UserModel *model = users.data();
        if (!model || !model->rootView().isUp())
            return false;
        handleInvalidSession(*model, std::move(error), onError, false);
        return true;
    };
}

}  // namespace mirrow::app
