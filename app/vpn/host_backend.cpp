#include "host_backend.h"

#include "channels/tunnel_backend.h"
#include "core/identity/app_identity.h"

namespace mirrow::app {
namespace {

std::optional<bool> &packetTunnelValue()
{
    static std::optional<bool> present;
    return present;
}

}  // namespace

bool HostBackend::packetTunnelBeside(const QString &executableFolder)
{
    // The host decides by the same rule, so both sides always run the same back-end.
    return channels::tunnelBackendBeside(executableFolder) == channels::TunnelBackend::PacketTunnel;
}

bool HostBackend::packetTunnel()
{
    std::optional<bool> &present = packetTunnelValue();
    if (!present)
        present = packetTunnelBeside(AppIdentity::executableFolder());
    return *present;
}

void HostBackend::overridePacketTunnel(std::optional<bool> present) { packetTunnelValue() = present; }

}  // namespace mirrow::app
