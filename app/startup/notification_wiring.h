#pragma once

#include "core/config/config_dependents.h"

namespace mirrow::app {

class UserModel;

// Which execution context the notifications are passed over: the UI's, or the background job's own thread
// (its tag tests read a session it loads itself).
enum class NotificationContext { Ui, BackgroundJob };

// The pass of `context` over the notifications the configuration defines, run after every applied
// configuration of that context.
ConfiguredNotifications &configuredNotificationsOf(NotificationContext context);

// The signed-in user the root view shows: notification rules and tours are tested against its kind.
void setNotificationUser(UserModel *users);
UserModel *notificationUser();

}  // namespace mirrow::app
