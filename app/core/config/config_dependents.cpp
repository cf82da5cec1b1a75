#include "config_dependents.h"

namespace mirrow::app {
namespace {

class NoDependents final : public ConfigTunnelSettings,
                           public ConfigMenus,
                           public ConfigScreenRefreshes,
                           public ConfigPlacements,
                           public ConfiguredNotifications {
public:
    void applySplitModeConfig() override {}
    void applyInternetTestConfig() override {}
    void loadMenusFromConfig() override {}
    void refreshInAppMessages() override {}
    void refreshRegionNames(const QString &, OptionalTimeout) override {}
    void loadTourContents(const QString &, OptionalTimeout) override {}
    // False reports unchanged placements, so there is nothing to tell listeners about.
    QCoro::Task<bool> refreshPlacements(QString, OptionalTimeout) override { co_return false; }
    void clearAdFailures() override {}
    QCoro::Task<> scheduleConfiguredNotifications() override { co_return; }
};

}  // namespace

ConfigDependents noConfigDependents()
{
    // One static object without state serves all five interfaces; it outlives the returned
    // references.
    static NoDependents none;
    return ConfigDependents{noRootView(), none, none, none, none, none};
}

}  // namespace mirrow::app
