#pragma once

namespace mirrow::app {

// Puts the kit's loading overlay, AppDialog and message bar behind what the VPN layer shows (the network
// repair's progress and outcome, the routing-rules notice). The root view does it once.
void installKitVpnPresenter();

}  // namespace mirrow::app
