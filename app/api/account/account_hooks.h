#pragma once

namespace mirrow::app {

class UserModel;

// Lets navigation start the deletion of the account of `users`. The composition root calls it once the
// session's stores exist.
void connectAccountHooks(UserModel *users);

}  // namespace mirrow::app
