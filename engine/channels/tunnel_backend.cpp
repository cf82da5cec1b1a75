/*
 * Picks the tunnel back-end by whether PacketTunnel.appex exists in the PlugIns folder next to the
 * executable's folder.
 */
#include "tunnel_backend.h"

#include <QDir>
#include <QFileInfo>

namespace mirrow::channels {

QString packetTunnelEntryBeside(const QString &executableFolder)
{
    // cleanPath folds the "..": /A/MacOS gives /A/PlugIns/PacketTunnel.appex, whether or not that
    // exists.
    return QDir::cleanPath(QDir(executableFolder).filePath(QStringLiteral("../PlugIns/PacketTunnel.appex")));
}

TunnelBackend tunnelBackendBeside(const QString &executableFolder)
{
    return QFileInfo::exists(packetTunnelEntryBeside(executableFolder)) ? TunnelBackend::PacketTunnel
                                                                        : TunnelBackend::Helper;
}

}  // namespace mirrow::channels
