#include "hook_entries.h"

#include "background/background_job.h"
#include "core/navigation/navigation_services.h"
#include "startup/splash/splash_hooks.h"
#include "ui/home/home_hooks.h"
#include "ui/home/views/home_view_factories.h"
#include "ui/plans/plan_views.h"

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
    const auto &navigationTable = navigationServices();
    entries.push_back(HookEntry{QStringLiteral("navigation.rootView"), navigationTable.rootView != &noRootView()});
    entries.push_back(hookEntry("navigation", "isSignedIn", navigationTable.isSignedIn));
    entries.push_back(hookEntry("navigation", "signOut", navigationTable.signOut));
    entries.push_back(hookEntry("navigation", "confirmAccountDeletion", navigationTable.confirmAccountDeletion));
    entries.push_back(hookEntry("navigation", "runNetworkRepair", navigationTable.runNetworkRepair));
    entries.push_back(hookEntry("navigation", "backupDomainPanel", navigationTable.backupDomainPanel));
    entries.push_back(hookEntry("navigation", "contactLink", navigationTable.contactLink));
    entries.push_back(hookEntry("navigation", "configValue", navigationTable.configValue));
    entries.push_back(hookEntry("navigation", "nodeRegionMasking", navigationTable.nodeRegionMasking));
    entries.push_back(hookEntry("navigation", "anonymousStartPage", navigationTable.anonymousStartPage));
    entries.push_back(hookEntry("navigation", "isVersionOutside", navigationTable.isVersionOutside));
    entries.push_back(hookEntry("navigation", "fillPlaceholders", navigationTable.fillPlaceholders));
    entries.push_back(hookEntry("navigation", "sessionPlaceholders", navigationTable.sessionPlaceholders));
    entries.push_back(hookEntry("navigation", "logEvent", navigationTable.logEvent));
    entries.push_back(hookEntry("navigation", "isServiceHost", navigationTable.isServiceHost));
    return entries;
}

}  // namespace mirrow::app
