#include "content_wiring.h"

#include "core/guarded_scope.h"
#include "ui/content/region_ads.h"

namespace mirrow::app {

void showRegionAdLater(const QString &region)
{
    detach([](QString name) -> QCoro::Task<> { co_await showRegionAd(name, RegionAdDeps::standard()); }(region));
}

}  // namespace mirrow::app
