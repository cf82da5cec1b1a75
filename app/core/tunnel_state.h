#pragma once

namespace mirrow::app {

// What the layers below the VPN read of the tunnel. The VPN controller implements it; the composition root
// registers the controller in the locator under this interface too, so the core and the API client ask the
// locator for a `TunnelState` and know nothing of the VPN layer.
class TunnelState {
public:
    virtual ~TunnelState() = default;
    // Whether the tunnel is up.
    virtual bool tunneled() const = 0;
    // Whether all traffic goes through the tunnel (no split routing).
    virtual bool isGlobalMode() const = 0;
};

}  // namespace mirrow::app
