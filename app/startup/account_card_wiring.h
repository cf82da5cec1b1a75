#pragma once

namespace mirrow::app {

// Gives the home screen its plan status and check-in cards, with the tunnel, the API host's state, the
// region ads and the configuration refresh they reach; each card follows the account store of the view
// tree it stands in.
void installAccountCards();

// Gives the plans page its upgrade offer under the plan in use.
void installPlanUpgradeViews();

}  // namespace mirrow::app
