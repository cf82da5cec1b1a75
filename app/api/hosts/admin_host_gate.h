#pragma once

namespace mirrow::app {

// An administrator's saved API host ("host") is honoured only once the service itself has confirmed the
// administrator role in this run: a status refresh whose installed user holds "admin". The stored record
// or an admin's signed-out copy alone never opens the gate, and it closes again when the current user no
// longer holds the role (sign-out, another account).
bool adminHostAllowed();
// Called after a successful status refresh with what the service answered.
void noteAdminRoleConfirmed(bool confirmed);
// Forgets the confirmation (tests, a new run).
void resetAdminHostGate();

}  // namespace mirrow::app
