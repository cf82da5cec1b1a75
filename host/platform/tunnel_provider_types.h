#pragma once

#include <QString>
#include <optional>

namespace mirrow::host {

// The status of a VPN connection, with the platform's numbering.
enum class VpnStatus : int {
    Invalid = 0,  // the configuration is not (or no longer) stored
    Disconnected = 1,
    Connecting = 2,
    Connected = 3,
    Reasserting = 4,
    Disconnecting = 5,
};

// The protocol part of a tunnel-provider configuration.
struct TunnelProviderProtocol {
    std::optional<QString> serverAddress;
    bool disconnectOnSleep = false;

    friend bool operator==(const TunnelProviderProtocol &, const TunnelProviderProtocol &) = default;
};

// One stored tunnel-provider configuration, as the preferences file keeps it.
struct TunnelProviderConfiguration {
    QString identifier;  // a UUID text, fixed when the configuration is made
    QString localizedDescription;
    bool enabled = false;
    std::optional<TunnelProviderProtocol> protocol;

    friend bool operator==(const TunnelProviderConfiguration &,
                           const TunnelProviderConfiguration &) = default;
};

}  // namespace mirrow::host
