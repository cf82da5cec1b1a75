#pragma once

#include <memory>

#include "vpn/verification.h"

namespace mirrow::app {

class AnalyticsService;

// Whether the tunnel is up and where its verification stands, as the app sees it. The controller owns it
// and hands it to the parts that read or change it. A setter never notifies (the caller does); each
// publishes its value as the analytics user property (and "connected" also as a log attribute) unless that
// value was published already.
class TunnelStatus {
public:
    bool tunneled() const { return m_tunneled; }
    // 1 verified, 0 not yet verified, -1 the probe failed.
    Verification connected() const { return m_connected; }
    bool isVerified() const { return m_tunneled && m_connected == Verification::Verified; }
    bool isVerifying() const { return m_tunneled && m_connected != Verification::Verified; }

    // Down also resets the verification.
    void setTunneled(bool value);
    void setConnected(Verification value);

    // The analytics service once it is ready; looked up until then. The routing choice publishes through it
    // too.
    std::shared_ptr<AnalyticsService> analytics() const;

private:
    bool m_tunneled = false;
    Verification m_connected = Verification::Pending;
    mutable std::shared_ptr<AnalyticsService> m_analytics;
};

}  // namespace mirrow::app
