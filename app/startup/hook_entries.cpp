#include "hook_entries.h"

#include "config/identity_switch.h"
#include "core/config/config_dependents.h"
#include "ui/tour/tour_contents.h"
#include "core/navigation/navigation_services.h"
#include "ui/shell/shell_services.h"

namespace mirrow::app {

std::vector<HookEntry> appHookEntries()
{
    std::vector<HookEntry> entries;
    const auto &shellTable = shellServices();
    entries.push_back(hookEntry("shell", "reacquireHost", shellTable.reacquireHost));
    entries.push_back(hookEntry("shell", "showProductTour", shellTable.showProductTour));
    entries.push_back(hookEntry("shell", "fetchSiteLogo", shellTable.fetchSiteLogo));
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
