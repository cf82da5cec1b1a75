#pragma once

namespace mirrow::app {

class UserModel;

// Lets the configuration refresh the in-app messages of `users`. The composition root calls it once the
// session's stores exist.
void connectAccountHooks(UserModel *users);

}  // namespace mirrow::app
