#include "home_wiring.h"

#include "account_card_wiring.h"
#include "content_wiring.h"
#include "splash_wiring.h"
#include "startup/splash/host_reacquisition.h"
#include "ui/home/home_hooks.h"
#include "ui/home/views/home_view_factories.h"
#include "ui/posters/share_home_card.h"

namespace mirrow::app {

void installHomeWiring()
{
    HomeHooks &hooks = homeHooks();
    hooks.reacquireHostSilently = []() -> QCoro::Task<> {
        ReacquireOptions options;
        options.silent = true;
        co_await reacquireHost(uiSplashDependencies(), options);
    };
    hooks.startHostRetryTimer = [](QPointer<QTimer> &timer, QObject *owner) {
        startHostRetryTimer(uiSplashDependencies(), timer, owner);
    };
    hooks.showRegionAd = showRegionAdLater;
    homeViewFactories().shareHomeCard = [](QWidget *parent) -> QWidget * { return new ShareHomeCard(parent); };
    installAccountCards();
    installPlanUpgradeViews();
}

}  // namespace mirrow::app
