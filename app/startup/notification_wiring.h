#pragma once

namespace mirrow::app {

class UserModel;

// Which execution context the notifications are connected in: the UI's, or the background job's own
// thread (its tables are its own, and its tag tests read a session it loads itself).
enum class NotificationContext { Ui, BackgroundJob };

// Connects the local notifications' pass after every applied configuration in the calling thread (the splash
// road and the background job get theirs passed in).
void installNotificationWiring(NotificationContext context);

// The signed-in user the root view shows: notification rules and tours are tested against its kind.
void setNotificationUser(UserModel *users);
UserModel *notificationUser();

// Connects the product tours: their loading after every applied configuration, the screens' requests and
// what the tours read (UI only).
void installTourWiring();

}  // namespace mirrow::app
