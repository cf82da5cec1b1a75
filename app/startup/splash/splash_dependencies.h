#pragma once

#include <QString>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include "config/config_refresh.h"

class QWidget;

namespace mirrow::app {

// What the start and the host reacquisition change in the shell: the loading overlay over a page while a
// reacquisition runs, and the theme once the app id went back to the default.
class SplashShell {
public:
    virtual ~SplashShell() = default;
    virtual void showLoadingOverlay(QWidget *context) = 0;
    virtual void dismissLoadingOverlay() = 0;
    // Pages built from now on wear the default app id's skin.
    virtual void useDefaultTheme() = 0;
};

// The data the pages show that a new host brings: the node lists and the signed-in user's accesses.
class SplashRefreshes {
public:
    virtual ~SplashRefreshes() = default;
    // Not waited for; `planActive`: at least one second of plan time is left.
    virtual void refreshNodes(bool planActive, std::optional<std::chrono::milliseconds> timeout) = 0;
    virtual QCoro::Task<> refreshAccesses(QString token, std::optional<std::chrono::milliseconds> timeout) = 0;
};

// The routing the start settles before the first page: the user's scope and the push of the rules to the host.
class SplashRouting {
public:
    virtual ~SplashRouting() = default;
    virtual QCoro::Task<> setGlobalMode(bool global) = 0;
    virtual QCoro::Task<> applyRouting() = 0;
};

// The launch advertisement: whether the "ads" content is still loading, and a region's ad over the screen.
class SplashAds {
public:
    virtual ~SplashAds() = default;
    virtual bool adsLoading() const = 0;
    // Not waited for.
    virtual void showRegionAd(const QString &region) = 0;
};

// The local notifications at the start: their set-up and the permission check before the first page.
class SplashNotifications {
public:
    virtual ~SplashNotifications() = default;
    // `force`: set up even before the consent is stored (the consent was just given).
    virtual QCoro::Task<> initNotifications(bool force) = 0;
    // Completes once the user has closed whatever it showed.
    virtual QCoro::Task<> checkPermission(QWidget *context) = 0;
};

// Everything the splash road and the host reacquisition take from outside them; built in app/startup/ alone
// (uiSplashDependencies). All run on the UI thread; the references outlive every road and reacquisition.
struct SplashDependencies {
    SplashShell &shell;
    SplashRefreshes &refreshes;
    SplashRouting &routing;
    SplashAds &ads;
    SplashNotifications &notifications;
    // The UI context's configuration: the start's stored and first fetched one, and the new host's.
    ConfigRefresh &config;
    // How long the host-failed dialog waits between its network checks (ten checks in all).
    std::chrono::milliseconds networkCheckInterval{2000};
};

}  // namespace mirrow::app
