#include "splash_hooks.h"

#include "api/api_client.h"
#include "core/service_locator.h"

namespace mirrow::app {

SplashHooks SplashHooks::defaults()
{
    SplashHooks hooks;
    hooks.showLoadingOverlay = [](QWidget *) {};
    hooks.dismissLoadingOverlay = [] {};
    hooks.useDefaultTheme = [] {};
    hooks.refreshNodes = [](QWidget *, bool, std::optional<std::chrono::milliseconds>) {};
    hooks.refreshAccesses = [](QWidget *, QString, std::optional<std::chrono::milliseconds>) -> QCoro::Task<> {
        co_return;
    };
    hooks.setGlobalMode = [](bool) {};
    hooks.applyRouting = [](bool) -> QCoro::Task<> { co_return; };
    hooks.showRegionAd = [](const QString &) {};
    hooks.adsLoading = [] {
        auto &locator = ServiceLocator::instance();
        return locator.isReady<ApiClient>() && locator.get<ApiClient>()->marks().isInFlight(QStringLiteral("ads"));
    };
    hooks.initNotifications = [](bool) -> QCoro::Task<> { co_return; };
    hooks.checkNotificationPermissionAtSplash = []() -> QCoro::Task<> { co_return; };
    hooks.runNetworkRepair = [](QWidget *) -> QCoro::Task<bool> { co_return false; };
    return hooks;
}

SplashHooks &splashHooks()
{
    static SplashHooks hooks = SplashHooks::defaults();
    return hooks;
}

}  // namespace mirrow::app
