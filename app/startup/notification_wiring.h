#pragma once

#include <QPointer>

#include "core/config/config_dependents.h"

namespace mirrow::app {

class UserModel;

// Which execution context the notifications are passed over: the UI's, or the background job's own thread
// (its tag tests read a session it loads itself).
enum class NotificationContext { Ui, BackgroundJob };

// The pass of `context` over the notifications the configuration defines, run after every applied
// configuration of that context.
ConfiguredNotifications &configuredNotificationsOf(NotificationContext context);

// The UI context's pass (configuredNotificationsOf(NotificationContext::Ui)): the rules' tags are tested against
// the user the root view shows, attached by connectSessionStores once it exists; until then as for a
// signed-out user.
class UiNotifications final : public ConfiguredNotifications {
public:
    QCoro::Task<> scheduleConfiguredNotifications() override;
    void attach(UserModel *users);

private:
    QPointer<UserModel> m_users;
};

UiNotifications &uiNotifications();

}  // namespace mirrow::app
