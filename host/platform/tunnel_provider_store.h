#pragma once

#include <QList>
#include <QString>
#include <variant>

#include "tunnel_provider_error.h"
#include "tunnel_provider_types.h"

namespace mirrow::host::tunnelstore {

// The file of stored configurations inside the data folder:
//   {"configurations": [{"identifier": ..., "localizedDescription": ..., "enabled": true,
//                        "protocol": {"serverAddress": "...", "disconnectOnSleep": false}}, ...]}
// The list keeps the order in which configurations were first saved. It holds no secrets.
inline constexpr const char *kFileName = "tunnel_configurations.json";

QString filePath(const QString &dataFolder);

// The stored list; a missing file or folder is an empty list. An unreadable or malformed file is the
// configuration read/write error.
std::variant<QList<TunnelProviderConfiguration>, TunnelError> read(const QString &dataFolder);

// Replaces the stored list in one step: readers see the old file or the new one, never none, and the old
// file stays whole when writing fails.
std::optional<TunnelError> write(const QString &dataFolder, const QList<TunnelProviderConfiguration> &list);

// Adds `configuration`, or replaces the stored one with its identifier, under a lock file, so that savers in
// other threads or processes do not lose each other's changes.
std::optional<TunnelError> store(const QString &dataFolder, const TunnelProviderConfiguration &configuration);

}  // namespace mirrow::host::tunnelstore
