#pragma once

namespace mirrow::app {

// Lets the session start the account refreshes it owns a hook for (check-in counters on a session
// change). Called once when the root view starts.
void installAccountHooks();

}  // namespace mirrow::app
