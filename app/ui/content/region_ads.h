#pragma once

#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

#include "ad_view.h"
#include "core/navigation/root_view.h"

class QWidget;

namespace mirrow::app {

class UserModel;

// What showRegionAd reaches outside itself; the composition root hands over `standard()`.
struct RegionAdDeps {
    AdViewDeps view;
    // The root navigator, over which the dialog goes; null before the root view exists.
    std::function<QWidget *()> rootNavigator;
    // Whether the image cache holds the picture (memory or disk); starts no download.
    std::function<QCoro::Task<bool>(QString address)> lookup;
    std::function<QCoro::Task<>(std::chrono::milliseconds)> wait;
    // Whose placements are eligible; none: a free user who is no admin.
    std::function<const UserModel *()> users;
    // The screen the ads show on: the pictures of the next items are fetched ahead while it is up.
    RootView *shownOn = &noRootView();

    static RegionAdDeps standard(RootView &shownOn);
};

// How many times the image cache is asked for a region ad's picture ("ads_cache_attempts"), 1 s apart.
inline constexpr int kDefaultAdCacheAttempts = 4;

// Shows the next ad of `region` ("launch", "wakeup", "connect", "guest", "login", "signup", "checkin",
// "redeem_point", "withdraw", …) as a dialog over the root navigator: a text ad at once, a picture ad only
// once its picture is in the image cache (never half-loaded), else not at all. Nothing while an ad of the
// region is up or before the root view exists. The view it shows, or null.
QCoro::Task<QPointer<AdView>> showRegionAd(QString region, RegionAdDeps deps);

}  // namespace mirrow::app
