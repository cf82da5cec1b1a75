/*
 * Starts a region's ad over the app's root view and returns at once.
 */
#include "content_wiring.h"

#include "core/guarded_scope.h"
#include "ui/content/region_ads.h"
#include "ui/navigator_root_view.h"

namespace mirrow::app {

void showRegionAdLater(const QString &region)
{
    // The name is a by-value parameter, not a capture, because the closure is gone after this
    // statement while the coroutine may still run.
    detach([](QString name) -> QCoro::Task<> {
        co_await showRegionAd(name, RegionAdDeps::standard(appRootView()));
    }(region));
}

}  // namespace mirrow::app
