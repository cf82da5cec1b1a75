#pragma once

#include <QByteArray>
#include <optional>

namespace mirrow::host {

// The sealed form of the secure-storage file: "MSV1", a 12-byte nonce, the 16-byte tag and the AES-256-GCM
// cipher text, under a 32-byte key.
constexpr int kVaultKeyBytes = 32;

std::optional<QByteArray> sealVault(const QByteArray &key, const QByteArray &plain);
// The plain bytes; none for bytes that are not a vault sealed under this key (any damage fails the tag).
std::optional<QByteArray> unsealVault(const QByteArray &key, const QByteArray &sealed);

}  // namespace mirrow::host
