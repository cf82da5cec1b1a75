#pragma once

#include <QString>

namespace mirrow::app {

// The next ad of `region` over the root view (region_ads.h), not waited for: the splash road's launch ad
// and the home screen's region ads.
void showRegionAdLater(const QString &region);

}  // namespace mirrow::app
