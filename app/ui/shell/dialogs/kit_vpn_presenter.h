#pragma once

namespace mirrow::app {

class VpnPresenter;

// The kit's loading overlay, AppDialog and message bar behind what the VPN layer shows (the network repair's
// progress and outcome, the routing-rules notice); the composition root hands it to the VPN controller.
VpnPresenter &kitVpnPresenter();

}  // namespace mirrow::app
