#pragma once

#include <QString>
#include <optional>

namespace mirrow::host {

// Where the packet-tunnel extension listens. On this platform the bundle's
// Contents/PlugIns/PacketTunnel.appex is a small JSON file rather than a code bundle:
//   {"socket": "/run/user/1000/mirrow-tunnel.sock"}
// A relative socket path counts from the folder that holds the file. The file's presence is what puts the
// host in packet-tunnel mode; tools/fake-tunnel writes one with --appex.
struct TunnelExtensionDescriptor {
    QString socketPath;

    static constexpr const char *kFileName = "PacketTunnel.appex";

    // The descriptor's path in the bundle whose executable lies in `executableFolder` (Contents/MacOS).
    static QString bundledPath(const QString &executableFolder);
    // None, with `error` filled, when the file is missing, unreadable or names no socket.
    static std::optional<TunnelExtensionDescriptor> read(const QString &file, QString *error = nullptr);
    bool write(const QString &file, QString *error = nullptr) const;
};

}  // namespace mirrow::host
