#pragma once

namespace mirrow::app {

// Makes the region test show itself with the UI kit: the app dialog for a refused region (store and share
// buttons), the loading overlay with its cancel button, and the "no server" dialog with the skin's error
// picture. Done once by the root view, beside the kit's dialog presenter.
void installKitRegionTestPresenter();

}  // namespace mirrow::app
