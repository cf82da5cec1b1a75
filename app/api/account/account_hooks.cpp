/*
 * Gives the configuration a way to refresh in-app messages while holding the session only weakly,
 * so a call after the session is gone does nothing.
 */
#include "account_hooks.h"

#include <QPointer>

#include "api/messages/in_app_messages.h"
#include "api/session/user_model.h"
#include "core/config/config_dependents.h"
#include "core/guarded_scope.h"

namespace mirrow::app {

void connectAccountHooks(UserModel *session)
{
    const QPointer<UserModel> users(session);
    configDependents().refreshInAppMessages = [users] {
        if (users)
            detach(refreshInAppMessages(*users));
    };
}

}  // namespace mirrow::app
