#include "account_hooks.h"

namespace mirrow::app {
namespace {

QCoro::Task<> nothingToLoad() { co_return; }

}  // namespace

AccountHooks AccountHooks::defaults()
{
    AccountHooks hooks;
    hooks.tunnelProof = [] { return TunnelProof{}; };
    hooks.loadTunnelProof = [] { return nothingToLoad(); };
    hooks.publicAddress = [] { return QString(); };
    return hooks;
}

AccountHooks &accountHooks()
{
    static AccountHooks *hooks = new AccountHooks(AccountHooks::defaults());
    return *hooks;
}

}  // namespace mirrow::app
