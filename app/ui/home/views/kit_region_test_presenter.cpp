#include "kit_region_test_presenter.h"

namespace mirrow::app {

void installKitRegionTestPresenter() {}

}  // namespace mirrow::app
