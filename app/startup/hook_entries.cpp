#include "hook_entries.h"

#include "core/navigation/navigation_services.h"

namespace mirrow::app {

std::vector<HookEntry> appHookEntries()
{
    std::vector<HookEntry> entries;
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
