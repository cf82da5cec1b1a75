/*
 * Seals and opens the vault's bytes with AES-256-GCM; both functions must agree on the order
 * magic, nonce, tag, cipher text. A fresh random nonce is drawn for each seal, as GCM breaks down
 * when one repeats under a key.
 */
#include "vault_cipher.h"

#include "crypto/aes_modes.h"
#include "crypto/secure_random.h"

namespace mirrow::host {
namespace {

const QByteArray kMagic = QByteArrayLiteral("MSV1");
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = engine::kGcmTagBytes;

}  // namespace

std::optional<QByteArray> sealVault(const QByteArray &key, const QByteArray &plain)
{
    const auto nonce = engine::secureRandomBytes(kNonceBytes);
    if (!nonce)
        return std::nullopt;
    const std::optional<engine::GcmSealed> sealed = engine::aes256GcmSeal(key, *nonce, plain);
    if (!sealed)
        return std::nullopt;
    return kMagic + *nonce + sealed->tag + sealed->cipher;
}

std::optional<QByteArray> unsealVault(const QByteArray &key, const QByteArray &sealed)
{
    // With 4 + 12 + 16 bytes the header takes 32, so input of exactly 32 bytes carries an empty
    // cipher text.
    const int header = int(kMagic.size()) + kNonceBytes + kTagBytes;
    if (sealed.size() < header || !sealed.startsWith(kMagic))
        return std::nullopt;
    return engine::aes256GcmOpen(key, sealed.mid(kMagic.size(), kNonceBytes), sealed.mid(header),
                                 sealed.mid(kMagic.size() + kNonceBytes, kTagBytes));
}

}  // namespace mirrow::host
