#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace mirrow::app {

class UserModel;

// What the splash road and the host reacquisition reach in other parts. The composition root connects each
// entry; one it leaves unconnected logs that it ran and does nothing (or completes at once). All run on the
// UI thread.
struct SplashHooks {
    // The loading overlay over a page while a reacquisition runs.
    std::function<void(QWidget *context)> showLoadingOverlay;
    std::function<void()> dismissLoadingOverlay;
    // Returns the app to its default theme after the app id changed.
    std::function<void()> useDefaultTheme;
    // The node lists; `planActive`: at least one second of plan time is left.
    std::function<void(QWidget *context, bool planActive, std::optional<std::chrono::milliseconds> timeout)>
        refreshNodes;
    // The signed-in user's accesses.
    std::function<QCoro::Task<>(QWidget *context, QString token, std::optional<std::chrono::milliseconds> timeout)>
        refreshAccesses;
    // Routing: the user's scope, and the push of the routing rules to the host.
    std::function<QCoro::Task<>(bool global)> setGlobalMode;
    std::function<QCoro::Task<>(bool helperModeOnly)> applyRouting;
    // Content: the region advertisement of a placement, and whether the "ads" content is still loading.
    std::function<void(const QString &placement)> showRegionAd;
    std::function<bool()> adsLoading;
    // Notifications: set-up (forced after the consent) and the permission check at the splash.
    std::function<QCoro::Task<>(bool force)> initNotifications;
    std::function<QCoro::Task<>(QWidget *context)> checkNotificationPermissionAtSplash;
    // How long the host-failed dialog waits between network checks (ten checks in all).
    std::chrono::milliseconds networkCheckInterval{2000};

    static SplashHooks defaults();
};

SplashHooks &splashHooks();

}  // namespace mirrow::app
