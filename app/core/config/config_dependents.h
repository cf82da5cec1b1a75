#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/navigation/root_view.h"

namespace mirrow::app {

using OptionalTimeout = std::optional<std::chrono::milliseconds>;

// What every application of the configuration starts in the subsystems that read it. The configuration
// knows none of them: each owner fills in its entry when it starts (an empty entry does nothing), so the
// order of the steps stays in one place, applyConfig. Entries run on the context's event loop.
struct ConfigDependents {
    // Pushes the routing modes to the VPN layer (always, after they are read).
    std::function<void()> applySplitModeConfig;
    // Reads the connectivity-test settings into the VPN controller.
    std::function<void()> applyInternetTestConfig;
    // Rebuilds the configured menus of the home screen.
    std::function<void()> loadMenusFromConfig;

    // The screen of this context, whose data the refreshes below bring up to date: they start only while it
    // is up and a host is confirmed; none is waited for. A background job's context has none.
    RootView *rootView = &noRootView();
    std::function<void()> refreshInAppMessages;
    // Completes with true when the placements changed (the locale model then tells its listeners).
    std::function<QCoro::Task<bool>(QString language, OptionalTimeout timeout)> refreshPlacements;
    std::function<void(const QString &language, OptionalTimeout timeout)> refreshRegionNames;
    std::function<void(const QString &language, OptionalTimeout timeout)> loadTourContents;

    // Schedules the notifications the configuration defines; a refresh may wait for it.
    std::function<QCoro::Task<>()> scheduleConfiguredNotifications;
    // Forgets the ad units that failed, so the new configuration's units are tried again.
    std::function<void()> clearPlacementAdFailures;
    // Sets the analytics client's session time-out; the desktop client has none, so nothing fills it here.
    std::function<void(int minutes)> setAnalyticsSessionTimeout;
};

// The dependents of this execution context.
ConfigDependents &configDependents();

}  // namespace mirrow::app
