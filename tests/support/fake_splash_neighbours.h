#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "startup/splash/splash_dependencies.h"

namespace mirrow::test {

// The splash road's and the host reacquisition's neighbours (but the node lists and accesses) as a test holds
// them: every call is recorded and completes at once, and nothing reaches the kit, the tunnel, the ads or
// the notifications.
class FakeSplashNeighbours final : public app::SplashShell,
                                   public app::SplashRouting,
                                   public app::SplashAds,
                                   public app::SplashNotifications {
public:
    int overlaysShown = 0;
    int overlaysDismissed = 0;
    int defaultThemes = 0;
    QList<bool> globalModes;
    int routingPushes = 0;
    // Whether the "ads" content is still loading, as the launch ad's wait asks.
    bool loadingAds = false;
    QStringList adRegions;
    QList<bool> notificationInits;
    int permissionChecks = 0;

    void showLoadingOverlay(QWidget *) override { ++overlaysShown; }
    void dismissLoadingOverlay() override { ++overlaysDismissed; }
    void useDefaultTheme() override { ++defaultThemes; }
    QCoro::Task<> setGlobalMode(bool global) override
    {
        globalModes.append(global);
        co_return;
    }
    QCoro::Task<> applyRouting() override
    {
        ++routingPushes;
        co_return;
    }
    bool adsLoading() const override { return loadingAds; }
    void showRegionAd(const QString &region) override { adRegions.append(region); }
    QCoro::Task<> initNotifications(bool force) override
    {
        notificationInits.append(force);
        co_return;
    }
    QCoro::Task<> checkPermission(QWidget *) override
    {
        ++permissionChecks;
        co_return;
    }
};

}  // namespace mirrow::test
