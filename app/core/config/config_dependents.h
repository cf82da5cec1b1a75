#pragma once

#include <QString>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/navigation/root_view.h"

namespace mirrow::app {

using OptionalTimeout = std::optional<std::chrono::milliseconds>;

// The VPN layer's settings that every applied configuration reads.
class ConfigTunnelSettings {
public:
    virtual ~ConfigTunnelSettings() = default;
    // Pushes the routing modes to the VPN layer (always, after they are read).
    virtual void applySplitModeConfig() = 0;
    // Reads the connectivity-test settings into the VPN controller.
    virtual void applyInternetTestConfig() = 0;
};

// The configured menus of the home screen.
class ConfigMenus {
public:
    virtual ~ConfigMenus() = default;
    virtual void loadMenusFromConfig() = 0;
};

// The screen's data that follows the configuration; started only while the screen is up and a host is
// confirmed, none waited for.
class ConfigScreenRefreshes {
public:
    virtual ~ConfigScreenRefreshes() = default;
    virtual void refreshInAppMessages() = 0;
    virtual void refreshRegionNames(const QString &language, OptionalTimeout timeout) = 0;
    virtual void loadTourContents(const QString &language, OptionalTimeout timeout) = 0;
};

// The content placements the configuration places.
class ConfigPlacements {
public:
    virtual ~ConfigPlacements() = default;
    // With the screen's other refreshes; completes with true when the placements changed (the locale model
    // then tells its listeners).
    virtual QCoro::Task<bool> refreshPlacements(QString language, OptionalTimeout timeout) = 0;
    // Forgets the ad units that failed, so the new configuration's units are tried again.
    virtual void clearAdFailures() = 0;
};

// The notifications the configuration defines.
class ConfiguredNotifications {
public:
    virtual ~ConfiguredNotifications() = default;
    // A refresh may wait for it.
    virtual QCoro::Task<> scheduleConfiguredNotifications() = 0;
};

// What every application of the configuration starts in the parts that read it, in one execution context.
// The configuration knows none of them, so the order of the steps stays in one place, applyConfig; they run
// on the context's event loop. Built in app/startup/ alone, one for each context; the references outlive it.
struct ConfigDependents {
    // The screen of this context, whose data the screen refreshes bring up to date. A background job's
    // context has none.
    RootView &rootView;
    ConfigTunnelSettings &tunnel;
    ConfigMenus &menus;
    ConfigScreenRefreshes &screen;
    ConfigPlacements &placements;
    ConfiguredNotifications &notifications;
};

// The dependents of a context that has none of those parts: no screen, no tunnel, no menus, no placements
// and no notifications to start. A context holds them until its composition root gives it its own.
ConfigDependents noConfigDependents();

}  // namespace mirrow::app
