/*
 * Makes one shared set of account hooks on first use and returns it by reference, so an entry
 * replaced later reaches every caller.
 */
#include "account_hooks.h"

#include "core/wiring/unconnected.h"

namespace mirrow::app {
AccountHooks AccountHooks::defaults()
{
    AccountHooks hooks;
    leaveUnconnected(hooks.tunnelProof, "tunnelProof");
    leaveUnconnected(hooks.loadTunnelProof, "loadTunnelProof");
    leaveUnconnected(hooks.publicAddress, "publicAddress");
    return hooks;
}

AccountHooks &accountHooks()
{
    // Never deleted, so it outlives static destruction.
    static AccountHooks *hooks = new AccountHooks(AccountHooks::defaults());
    return *hooks;
}

}  // namespace mirrow::app
