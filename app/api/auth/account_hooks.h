#pragma once

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The two texts the host's VPN core gives for guest requests; the app forwards them without reading them.
struct TunnelProof {
    QString securityVersion;
    QString sign;
};

// What the account requests need of the tunnel side. Each entry has a default that knows nothing, so the
// requests work (with empty values) before the VPN controller is there; the controller installs its
// entries when it is made.
struct AccountHooks {
    // The tunnel's two properties as known now; empty texts while unknown.
    std::function<TunnelProof()> tunnelProof;
    // Loads the properties from the host; completes after at most 5 s whatever the host does.
    std::function<QCoro::Task<>()> loadTunnelProof;
    // The current public address, else the last one whose ISP details were recorded; empty when unknown.
    std::function<QString()> publicAddress;

    static AccountHooks defaults();
};

AccountHooks &accountHooks();

}  // namespace mirrow::app
