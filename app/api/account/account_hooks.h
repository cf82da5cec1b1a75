#pragma once

namespace mirrow::app {

class UserModel;

// Lets the configuration refresh the in-app messages of `users` and navigation start the deletion of its
// account. The composition root calls it once the session's stores exist.
void connectAccountHooks(UserModel *users);

}  // namespace mirrow::app
