#pragma once

namespace mirrow::app {

// Lets the session and the configuration start the account refreshes (check-in counters, in-app
// messages) and navigation start an account deletion. Called once when the root view starts.
void installAccountHooks();

}  // namespace mirrow::app
