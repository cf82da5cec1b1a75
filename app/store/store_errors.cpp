/*
 * Routes a failure of the store model to whoever can show it: the session's flow when the message
 * ends the session, else the caller's onError.
 */
#include "store_errors.h"

#include "core/report_to.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/session/invalid_session.h"
#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "store_model.h"

namespace mirrow::app {

void handleStoreError(StoreModel &store, std::exception_ptr error, ErrorCallback onError, bool notify,
                      DoneCallback onDone)
{
    reportTo(onDone);
    const QString message = errorMessageOf(error).value_or(QString());
    // The replacement gives onError an error with a text to show.
    if (message.isEmpty())
        error = std::make_exception_ptr(MessageException(translate(QStringLiteral("unexpected_error"))));
    if (endsSession(message)) {
        // The device-logged-out dialog needs the session's screen up to show in.
        UserModel *users = store.userModel();
        // With no root view up, the return below still applies and onError is not called.
        if (users && users->rootView().isUp())
            handleInvalidSession(*users, error, std::move(onError), notify);
        return;
    }
    reportTo(onError, error);
    if (notify)
        store.notifyListeners();
}

}  // namespace mirrow::app
