#pragma once

#include <QByteArray>
#include <optional>

namespace mirrow::engine {

// AES-256 in the two modes the program keeps data in: counter mode for the stored texts, GCM for the
// secure-storage vault. They run OpenSSL's mode functions on its AES block function rather than going
// through its EVP layer: EVP's first cipher loads and indexes every algorithm of OpenSSL's default
// provider, which cost a returning start, whose stored values are opened before its first frame, about a
// sixth of its instructions. The bytes are the same AES-256-CTR and AES-256-GCM either way.
// Those few functions (some 40 KB) are linked in from OpenSSL's static library, so opening the stored
// values loads no crypto library: libcrypto.so binds its thousands of references at load, a fifth of a
// returning start's symbol look-ups before its first frame.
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
