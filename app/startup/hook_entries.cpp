#include "hook_entries.h"

#include "background/background_job.h"
#include "config/identity_switch.h"
#include "core/config/config_dependents.h"
#include "ui/tour/tour_contents.h"
#include "startup/splash/splash_hooks.h"
#include "ui/home/home_hooks.h"
#include "ui/home/views/home_view_factories.h"
#include "ui/plans/plan_views.h"
#include "ui/shell/shell_services.h"

namespace mirrow::app {

std::vector<HookEntry> appHookEntries()
{
    std::vector<HookEntry> entries;
    const auto &splashTable = splashHooks();
    entries.push_back(hookEntry("splash", "showLoadingOverlay", splashTable.showLoadingOverlay));
    entries.push_back(hookEntry("splash", "dismissLoadingOverlay", splashTable.dismissLoadingOverlay));
    entries.push_back(hookEntry("splash", "useDefaultTheme", splashTable.useDefaultTheme));
    entries.push_back(hookEntry("splash", "refreshNodes", splashTable.refreshNodes));
    entries.push_back(hookEntry("splash", "refreshAccesses", splashTable.refreshAccesses));
    entries.push_back(hookEntry("splash", "setGlobalMode", splashTable.setGlobalMode));
    entries.push_back(hookEntry("splash", "applyRouting", splashTable.applyRouting));
    entries.push_back(hookEntry("splash", "showRegionAd", splashTable.showRegionAd));
    entries.push_back(hookEntry("splash", "adsLoading", splashTable.adsLoading));
    entries.push_back(hookEntry("splash", "initNotifications", splashTable.initNotifications));
    entries.push_back(hookEntry("splash", "checkNotificationPermissionAtSplash", splashTable.checkNotificationPermissionAtSplash));
    const auto &shellTable = shellServices();
    entries.push_back(hookEntry("shell", "reacquireHost", shellTable.reacquireHost));
    entries.push_back(hookEntry("shell", "showProductTour", shellTable.showProductTour));
    entries.push_back(hookEntry("shell", "fetchSiteLogo", shellTable.fetchSiteLogo));
    const auto &homeTable = homeHooks();
    entries.push_back(hookEntry("home", "reacquireHostSilently", homeTable.reacquireHostSilently));
    entries.push_back(hookEntry("home", "startHostRetryTimer", homeTable.startHostRetryTimer));
    entries.push_back(hookEntry("home", "showRegionAd", homeTable.showRegionAd));
    entries.push_back(hookEntry("home", "showProductTour", homeTable.showProductTour));
    entries.push_back(hookEntry("home", "showAccountRequired", homeTable.showAccountRequired));
    entries.push_back(hookEntry("home", "openTopSitesSheet", homeTable.openTopSitesSheet));
    entries.push_back(hookEntry("home", "checkChannelSourceReset", homeTable.checkChannelSourceReset));
    entries.push_back(hookEntry("home", "checkForUpdateAutomatically", homeTable.checkForUpdateAutomatically));
    entries.push_back(hookEntry("home", "handlePurchaseUpdates", homeTable.handlePurchaseUpdates));
    const auto &homeViewsTable = homeViewFactories();
    entries.push_back(hookEntry("homeViews", "planStatusCard", homeViewsTable.planStatusCard));
    entries.push_back(hookEntry("homeViews", "checkInCard", homeViewsTable.checkInCard));
    entries.push_back(hookEntry("homeViews", "shareHomeCard", homeViewsTable.shareHomeCard));
    entries.push_back(hookEntry("homeViews", "webSearchBar", homeViewsTable.webSearchBar));
    entries.push_back(hookEntry("homeViews", "bookmarksSection", homeViewsTable.bookmarksSection));
    entries.push_back(hookEntry("homeViews", "adView", homeViewsTable.adView));
    entries.push_back(hookEntry("planViews", "planUpgradePrompt", planViews().planUpgradePrompt));
    const auto &backgroundTable = backgroundHooks();
    entries.push_back(hookEntry("background", "disableStoredNotification", backgroundTable.disableStoredNotification));
    entries.push_back(hookEntry("background", "initNotifications", backgroundTable.initNotifications));
    const auto &tourTable = tourServices();
    entries.push_back(hookEntry("tours", "api", tourTable.api));
    entries.push_back(hookEntry("tours", "currentLanguage", tourTable.currentLanguage));
    entries.push_back(hookEntry("tours", "viewer", tourTable.viewer));
    entries.push_back(hookEntry("tours", "preferences", tourTable.preferences));
    entries.push_back(hookEntry("tours", "precache", tourTable.precache));
    entries.push_back(hookEntry("tours", "fetchPicture", tourTable.fetchPicture));
    entries.push_back(hookEntry("tours", "versionOutside", tourTable.versionOutside));
    entries.push_back(hookEntry("tours", "appId", tourTable.appId));
    entries.push_back(hookEntry("tours", "channelMatches", tourTable.channelMatches));
    entries.push_back(hookEntry("tours", "resolveLink", tourTable.resolveLink));
    entries.push_back(hookEntry("tours", "adDialogOpen", tourTable.adDialogOpen));
    const auto &identityTable = identitySwitchHooks();
    entries.push_back(hookEntry("identity", "recreateSkin", identityTable.recreateSkin));
    entries.push_back(hookEntry("identity", "refreshNodes", identityTable.refreshNodes));
    entries.push_back(hookEntry("identity", "returnHomeAndConfirm", identityTable.returnHomeAndConfirm));
    const auto &configTable = configDependents();
    entries.push_back(HookEntry{QStringLiteral("config.rootView"), configTable.rootView != &noRootView()});
    entries.push_back(hookEntry("config", "applySplitModeConfig", configTable.applySplitModeConfig));
    entries.push_back(hookEntry("config", "applyInternetTestConfig", configTable.applyInternetTestConfig));
    entries.push_back(hookEntry("config", "loadMenusFromConfig", configTable.loadMenusFromConfig));
    entries.push_back(hookEntry("config", "refreshInAppMessages", configTable.refreshInAppMessages));
    entries.push_back(hookEntry("config", "refreshPlacements", configTable.refreshPlacements));
    entries.push_back(hookEntry("config", "refreshRegionNames", configTable.refreshRegionNames));
    entries.push_back(hookEntry("config", "loadTourContents", configTable.loadTourContents));
    entries.push_back(hookEntry("config", "scheduleConfiguredNotifications", configTable.scheduleConfiguredNotifications));
    entries.push_back(hookEntry("config", "clearPlacementAdFailures", configTable.clearPlacementAdFailures));
    entries.push_back(hookEntry("config", "setAnalyticsSessionTimeout", configTable.setAnalyticsSessionTimeout));
    return entries;
}

}  // namespace mirrow::app
