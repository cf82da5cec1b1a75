#pragma once

#include <QString>

#include "vpn_channel_contract.h"

namespace mirrow::channels {

// The one rule that picks the tunnel back-end of a run, shared by the host and the app so both always
// agree: packet-tunnel mode when the bundle holds the extension's entry `Contents/PlugIns/PacketTunnel.appex`
// (of any kind: the stand-in extension is a small descriptor file), else helper mode. `executableFolder` is
// the bundle's `Contents/MacOS`. Callers read it once per run; an entry added later changes nothing.
TunnelBackend tunnelBackendBeside(const QString &executableFolder);

// Where that entry lies for an executable in `executableFolder`.
QString packetTunnelEntryBeside(const QString &executableFolder);

}  // namespace mirrow::channels
