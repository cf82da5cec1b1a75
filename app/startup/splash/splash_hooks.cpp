/*
 * Builds the default table of splash callbacks and holds the one instance callers share. Each
 * entry starts out unconnected except the check on the "ads" content, which already has an answer
 * of its own.
 */
#include "splash_hooks.h"

#include "api/api_client.h"
#include "core/service_locator.h"
#include "core/wiring/unconnected.h"

namespace mirrow::app {

SplashHooks SplashHooks::defaults()
{
    SplashHooks hooks;
    leaveUnconnected(hooks.showLoadingOverlay, "showLoadingOverlay");
    leaveUnconnected(hooks.dismissLoadingOverlay, "dismissLoadingOverlay");
    leaveUnconnected(hooks.useDefaultTheme, "useDefaultTheme");
    leaveUnconnected(hooks.refreshNodes, "refreshNodes");
    leaveUnconnected(hooks.refreshAccesses, "refreshAccesses");
    leaveUnconnected(hooks.setGlobalMode, "setGlobalMode");
    leaveUnconnected(hooks.applyRouting, "applyRouting");
    leaveUnconnected(hooks.showRegionAd, "showRegionAd");
    // While the client is not ready the answer is false, so a caller that waits for the content to
    // finish does not wait on it.
    hooks.adsLoading = [] {
        auto &locator = ServiceLocator::instance();
        return locator.isReady<ApiClient>() && locator.get<ApiClient>()->marks().isInFlight(QStringLiteral("ads"));
    };
    leaveUnconnected(hooks.initNotifications, "initNotifications");
    leaveUnconnected(hooks.checkNotificationPermissionAtSplash, "checkNotificationPermissionAtSplash");
    return hooks;
}

SplashHooks &splashHooks()
{
    // Built on the first call; an entry replaced through the returned reference changes for later
    // callers too.
    static SplashHooks hooks = SplashHooks::defaults();
    return hooks;
}

}  // namespace mirrow::app
