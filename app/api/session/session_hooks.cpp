/*
 * Holds the one shared table of callbacks through which the session reaches other subsystems. It
 * is filled with defaults on first use, and callers change it in place through the returned
 * reference.
 */
#include "session_hooks.h"

#include "core/wiring/unconnected.h"

namespace mirrow::app {
SessionHooks SessionHooks::defaults()
{
    SessionHooks hooks;
    leaveUnconnected(hooks.tunnelUp, "tunnelUp");
    hooks.helperMode = [] { return true; };
    leaveUnconnected(hooks.turnOff, "turnOff");
    leaveUnconnected(hooks.pushToken, "pushToken");
    leaveUnconnected(hooks.refreshCheckInStatus, "refreshCheckInStatus");
    leaveUnconnected(hooks.refreshInAppMessages, "refreshInAppMessages");
    leaveUnconnected(hooks.loadMenusFromConfig, "loadMenusFromConfig");
    leaveUnconnected(hooks.rotateAllPlacements, "rotateAllPlacements");
    leaveUnconnected(hooks.resetStoreModel, "resetStoreModel");
    return hooks;
}

SessionHooks &sessionHooks()
{
    // Allocated once and never deleted, so the reference stays valid even while static objects are
    // being destroyed.
    static SessionHooks *hooks = new SessionHooks(SessionHooks::defaults());
    return *hooks;
}

}  // namespace mirrow::app
