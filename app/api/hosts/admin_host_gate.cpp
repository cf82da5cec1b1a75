#include "admin_host_gate.h"

#include <QSet>

#include "api/session/user.h"
#include "host_registry.h"

namespace mirrow::app {
namespace {

struct Gate {
    // A status refresh of the installed user confirmed the role.
    bool confirmedInRun = false;
    // Accounts (by uid) for which a reply of the service named the role in this run: a sign-in during the
    // run confirms it as well as the start-up refresh does.
    QSet<QString> confirmedAccounts;
};

Gate &gate()
{
    static Gate instance;
    return instance;
}

}  // namespace

bool adminHostAllowed()
{
    const std::optional<User> &user = HostRegistry::instance().sessionUser();
    if (!user || !user->roles.contains(QStringLiteral("admin")))
        return false;
    return gate().confirmedInRun || (user->uid && gate().confirmedAccounts.contains(*user->uid));
}

void noteAdminRoleConfirmed(bool confirmed) { gate().confirmedInRun = confirmed; }

void noteServiceRoles(const User &user)
{
    if (!user.uid || user.uid->isEmpty())
        return;
    if (user.roles.contains(QStringLiteral("admin")))
        gate().confirmedAccounts.insert(*user.uid);
    else
        gate().confirmedAccounts.remove(*user.uid);
}

void resetAdminHostGate() { gate() = Gate{}; }

}  // namespace mirrow::app
