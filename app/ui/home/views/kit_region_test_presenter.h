#pragma once

namespace mirrow::app {

class RegionFlags;
class RegionTestPresenter;

// The region test in the UI kit's look: the plan-limit prompt for a refused region (store and share buttons),
// the loading overlay with its cancel button, and the "no server" dialog with the skin's error picture. The
// composition root hands it to the root view's node store.
RegionTestPresenter &kitRegionTestPresenter();

// The region flags the kit draws, which the node store checks a new region's flag against.
RegionFlags &kitRegionFlags();

}  // namespace mirrow::app
