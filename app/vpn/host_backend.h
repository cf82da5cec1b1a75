#pragma once

#include <QString>
#include <optional>

namespace mirrow::app {

// Which back-end the host runs: the packet tunnel when the bundle holds its extension
// ("PlugIns/PacketTunnel.appex" one level above the executable's folder), else the privileged helper. It is a
// fact of where the program lies, the same for the whole process and read by the host by the same rule, so
// it is not the controller's: the screens and the start read it before any controller exists.
class HostBackend {
public:
    // Computed once.
    static bool packetTunnel();
    static bool helper() { return !packetTunnel(); }
    static bool packetTunnelBeside(const QString &executableFolder);
    // Replaces the computed value (tests); none computes it again.
    static void overridePacketTunnel(std::optional<bool> present);
};

}  // namespace mirrow::app
