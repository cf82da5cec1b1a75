#pragma once

#include "core/config/config_dependents.h"

namespace mirrow::app {

class UserModel;

// Which execution context the notifications are connected in: the UI's, or the background job's own
// thread (its tables are its own, and its tag tests read a session it loads itself).
enum class NotificationContext { Ui, BackgroundJob };

// Connects the local notifications of the calling thread: the splash road's set-up and permission check
// (UI), and the background job's set-up and push marking.
void installNotificationWiring(NotificationContext context);

// The pass of `context` over the notifications the configuration defines, run after every applied
// configuration of that context.
ConfiguredNotifications &configuredNotificationsOf(NotificationContext context);

// The signed-in user the root view shows: notification rules and tours are tested against its kind.
void setNotificationUser(UserModel *users);
UserModel *notificationUser();

}  // namespace mirrow::app
