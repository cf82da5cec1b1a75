#pragma once

namespace mirrow::app {

// Makes the region test show itself with the UI kit: the plan-limit prompt for a refused region (store and
// share buttons), the loading overlay with its cancel button, and the "no server" dialog with the skin's
// error picture. Also lets the node store check region flags against the pictures the kit draws. Done once
// by the root view, beside the kit's dialog presenter.
void installKitRegionTestPresenter();

}  // namespace mirrow::app
