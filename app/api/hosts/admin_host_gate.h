#pragma once

namespace mirrow::app {

struct User;

// An administrator's saved API host ("host") is honoured only once the service itself has confirmed the
// administrator role in this run: a status refresh whose installed user holds "admin". The stored record
// or an admin's signed-out copy alone never opens the gate, and it closes again when the current user no
// longer holds the role (sign-out, another account).
bool adminHostAllowed();
// Called after a successful status refresh with what the service answered.
void noteAdminRoleConfirmed(bool confirmed);
// Called with each user read from a reply of the service (a sign-in, a status refresh): the roles it names
// confirm or withdraw the role for that account.
void noteServiceRoles(const User &user);
// Forgets the confirmation (tests, a new run).
void resetAdminHostGate();

}  // namespace mirrow::app
