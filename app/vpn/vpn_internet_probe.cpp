#include "vpn_controller.h"

namespace mirrow::app {

QCoro::Task<> VpnController::verifyTunnelInternet(bool)
{
    // With the probe off a tunnel that is up counts as carrying traffic.
    if (!probeEnabled()) {
        if (m_tunneled) {
            setConnected(1);
            notifyListeners();
        }
        co_return;
    }
    // The probe pass over the configured test URLs is not wired in yet: until it is, a tunnel that is up
    // stays as it is.
    co_return;
}

}  // namespace mirrow::app
