#include "home_hooks.h"

#include "core/config/channel_reset.h"
#include "home_notices.h"
#include "ui/navigator_root_view.h"
#include "vpn/update/update_check.h"
#include "core/wiring/unconnected.h"

namespace mirrow::app {

HomeHooks HomeHooks::defaults()
{
    HomeHooks hooks;
    leaveUnconnected(hooks.reacquireHostSilently, "reacquireHostSilently");
    leaveUnconnected(hooks.startHostRetryTimer, "startHostRetryTimer");
    leaveUnconnected(hooks.showRegionAd, "showRegionAd");
    leaveUnconnected(hooks.showProductTour, "showProductTour");
    hooks.showAccountRequired = defaultShowAccountRequired;
    leaveUnconnected(hooks.openTopSitesSheet, "openTopSitesSheet");
    // Both live in layers below the screen, so they are reached directly.
    hooks.checkChannelSourceReset = []() -> QCoro::Task<> { co_await app::checkChannelSourceReset(appRootView()); };
    hooks.checkForUpdateAutomatically = []() -> QCoro::Task<> { co_await app::checkForUpdateAutomatically(appRootView()); };
    // The store's purchases take the platform store's updates; the composition root connects them.
    leaveUnconnected(hooks.handlePurchaseUpdates, "handlePurchaseUpdates");
    return hooks;
}

HomeHooks &homeHooks()
{
    static HomeHooks hooks = HomeHooks::defaults();
    return hooks;
}

}  // namespace mirrow::app
