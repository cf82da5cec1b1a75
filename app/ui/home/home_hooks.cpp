#include "home_hooks.h"

#include "core/config/channel_reset.h"
#include "home_notices.h"
#include "vpn/update/update_check.h"

namespace mirrow::app {

HomeHooks HomeHooks::defaults()
{
    HomeHooks hooks;
    hooks.reacquireHostSilently = []() -> QCoro::Task<> { co_return; };
    hooks.startHostRetryTimer = [](QPointer<QTimer> &, QObject *) {};
    hooks.showRegionAd = [](const QString &) {};
    hooks.showProductTour = [](QWidget *, const QString &) {};
    hooks.showAccountRequired = defaultShowAccountRequired;
    hooks.openTopSitesSheet = [](QWidget *) {};
    // Both live in layers below the screen, so they are reached directly.
    hooks.checkChannelSourceReset = []() -> QCoro::Task<> { co_await app::checkChannelSourceReset(); };
    hooks.checkForUpdateAutomatically = []() -> QCoro::Task<> { co_await app::checkForUpdateAutomatically(); };
    hooks.handlePurchaseUpdates = handlePurchaseUpdatesOnHome;
    return hooks;
}

HomeHooks &homeHooks()
{
    static HomeHooks hooks = HomeHooks::defaults();
    hooks.handlePurchaseUpdates = handlePurchaseUpdatesOnHome;
    return hooks;
}

}  // namespace mirrow::app
