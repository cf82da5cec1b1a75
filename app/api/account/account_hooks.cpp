#include "account_hooks.h"

#include "api/session/session_hooks.h"
#include "api/session/user_model.h"
#include "check_in.h"
#include "core/guarded_scope.h"

namespace mirrow::app {

void installAccountHooks()
{
    sessionHooks().refreshCheckInStatus = [](UserModel &model) { detach(refreshCheckInStatus(model)); };
}

}  // namespace mirrow::app
