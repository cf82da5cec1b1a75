#include "account_hooks.h"

#include <QWidget>

#include "account_deletion.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/navigation/navigation_services.h"

namespace mirrow::app {
namespace {

QCoro::Task<> confirmDeletion(QWidget *context, QPointer<UserModel> users)
{
    co_await confirmAccountDeletion(context, std::move(users));
}

}  // namespace

void connectAccountHooks(UserModel *session)
{
    const QPointer<UserModel> users(session);
    navigationServices().confirmAccountDeletion = [users](QWidget *context) { detach(confirmDeletion(context, users)); };
}

}  // namespace mirrow::app
