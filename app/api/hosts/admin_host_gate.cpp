#include "admin_host_gate.h"

#include "api/session/user.h"

namespace mirrow::app {
namespace {

bool &confirmedInRun()
{
    static bool confirmed = false;
    return confirmed;
}

}  // namespace

bool adminHostAllowed()
{
    const std::optional<User> &user = currentUser();
    return confirmedInRun() && user && user->roles.contains(QStringLiteral("admin"));
}

void noteAdminRoleConfirmed(bool confirmed) { confirmedInRun() = confirmed; }

void resetAdminHostGate() { confirmedInRun() = false; }

}  // namespace mirrow::app
