#pragma once

namespace mirrow::app {

// What the layers below the VPN read of the tunnel. The VPN controller implements it, and the composition
// root hands the controller to those that read it (the host probes, the device's default parameters), so they
// know nothing of the VPN layer.
class TunnelState {
public:
    virtual ~TunnelState() = default;
    // Whether the tunnel is up.
    virtual bool tunneled() const = 0;
    // Whether all traffic goes through the tunnel (no split routing).
    virtual bool isGlobalMode() const = 0;
};

}  // namespace mirrow::app
