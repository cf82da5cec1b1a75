#pragma once

#include <QByteArray>
#include <optional>

namespace mirrow::engine {

// AES-256 in the two modes the program keeps data in: counter mode for the stored texts, GCM for the
// secure-storage vault. Both run through OpenSSL's EVP interface of the system's libcrypto, so they get its
// security updates and its hardware-accelerated code.
inline constexpr int kAes256KeyBytes = 32;
inline constexpr int kAesBlockBytes = 16;
inline constexpr int kGcmTagBytes = 16;

// Counter mode, its own inverse: `iv` is the first counter block. None for a key or counter block of the
// wrong size.
std::optional<QByteArray> aes256Ctr(const QByteArray &key, const QByteArray &iv, const QByteArray &input);

struct GcmSealed {
    QByteArray cipher;
    QByteArray tag;
};

// GCM without additional data. None for a key of the wrong size or an empty nonce.
std::optional<GcmSealed> aes256GcmSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &plain);
// The plain bytes; none when the tag does not match (any damage, another key or nonce).
std::optional<QByteArray> aes256GcmOpen(const QByteArray &key, const QByteArray &nonce, const QByteArray &cipher,
                                        const QByteArray &tag);

}  // namespace mirrow::engine
