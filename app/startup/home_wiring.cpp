#include "home_wiring.h"

#include "account_card_wiring.h"
#include "startup/splash/host_reacquisition.h"
#include "startup/splash/splash_hooks.h"
#include "ui/home/home_hooks.h"

namespace mirrow::app {

void installHomeWiring()
{
    HomeHooks &hooks = homeHooks();
    hooks.reacquireHostSilently = []() -> QCoro::Task<> {
        ReacquireOptions options;
        options.silent = true;
        co_await reacquireHost(options);
    };
    hooks.startHostRetryTimer = [](QPointer<QTimer> &timer, QObject *owner) { startHostRetryTimer(timer, owner); };
    hooks.showRegionAd = [](const QString &region) {
        if (splashHooks().showRegionAd)
            splashHooks().showRegionAd(region);
    };
    installAccountCards();
    installPlanUpgradeViews();
}

}  // namespace mirrow::app
