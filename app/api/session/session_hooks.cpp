#include "session_hooks.h"

#include "core/service_locator.h"
#include "core/tunnel_state.h"

namespace mirrow::app {
namespace {

QCoro::Task<> nothingToTurnOff() { co_return; }

}  // namespace

SessionHooks SessionHooks::defaults()
{
    SessionHooks hooks;
    hooks.tunnelUp = [] {
        auto &locator = ServiceLocator::instance();
        return locator.isReady<TunnelState>() && locator.get<TunnelState>()->tunneled();
    };
    hooks.helperMode = [] { return true; };
    hooks.turnOff = [] { return nothingToTurnOff(); };
    hooks.pushToken = [] {};
    hooks.refreshCheckInStatus = [](UserModel &) {};
    hooks.refreshInAppMessages = [](UserModel &) {};
    hooks.loadMenusFromConfig = [] {};
    hooks.rotateAllPlacements = [] {};
    hooks.resetStoreModel = [](QWidget *) {};
    return hooks;
}

SessionHooks &sessionHooks()
{
    static SessionHooks *hooks = new SessionHooks(SessionHooks::defaults());
    return *hooks;
}

}  // namespace mirrow::app
