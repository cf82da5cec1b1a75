#pragma once

namespace mirrow::app {

class UserModel;

// Lets the session start the account refreshes (check-in counters, in-app messages) of the model it names.
// Called once when the root view starts, before its session loads.
void installAccountHooks();

// Lets the configuration refresh the in-app messages of `users` and navigation start the deletion of its
// account. The composition root calls it once the session's stores exist.
void connectAccountHooks(UserModel *users);

}  // namespace mirrow::app
