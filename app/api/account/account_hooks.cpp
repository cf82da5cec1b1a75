#include "account_hooks.h"

#include <QWidget>

#include "account_deletion.h"
#include "api/messages/in_app_messages.h"
#include "api/session/session_hooks.h"
#include "api/session/user_model.h"
#include "check_in.h"
#include "core/config/config_dependents.h"
#include "core/guarded_scope.h"
#include "core/navigation/navigation_services.h"
#include "core/router/store_providers.h"

namespace mirrow::app {
namespace {

QCoro::Task<> confirmDeletion(QWidget *context) { co_await confirmAccountDeletion(context); }

}  // namespace

void installAccountHooks()
{
    SessionHooks &hooks = sessionHooks();
    hooks.refreshCheckInStatus = [](UserModel &model) { detach(refreshCheckInStatus(model)); };
    hooks.refreshInAppMessages = [](UserModel &model) { detach(refreshInAppMessages(model)); };
    configDependents().refreshInAppMessages = [](QWidget *context) {
        if (UserModel *users = readStore<UserModel>(context))
            detach(refreshInAppMessages(*users));
    };
    navigationServices().confirmAccountDeletion = [](QWidget *context) { detach(confirmDeletion(context)); };
}

}  // namespace mirrow::app
