#include "aes_modes.h"

// AES's block functions are marked as an interface of the past in OpenSSL 3 but stay exported; the modes
// here run on them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/modes.h>

#include <memory>

namespace mirrow::engine {
namespace {

const auto *bytes(const QByteArray &data) { return reinterpret_cast<const unsigned char *>(data.constData()); }
auto *bytes(QByteArray &data) { return reinterpret_cast<unsigned char *>(data.data()); }

// The expanded key, wiped when it goes (through volatile stores, which the compiler keeps).
struct KeySchedule {
    AES_KEY key{};
    ~KeySchedule()
    {
        auto *at = reinterpret_cast<volatile unsigned char *>(&key);
        for (size_t i = 0; i < sizeof key; ++i)
            at[i] = 0;
    }
};

std::unique_ptr<KeySchedule> expandKey(const QByteArray &key)
{
    if (key.size() != kAes256KeyBytes)
        return nullptr;
    auto out = std::make_unique<KeySchedule>();
    if (AES_set_encrypt_key(bytes(key), kAes256KeyBytes * 8, &out->key) != 0)
        return nullptr;
    return out;
}

const block128_f aesBlock = reinterpret_cast<block128_f>(&AES_encrypt);

using GcmContext = std::unique_ptr<GCM128_CONTEXT, void (*)(GCM128_CONTEXT *)>;

// One GCM operation: the expanded key and the context that runs on it (declared after the key, so it goes
// first).
struct GcmRun {
    std::unique_ptr<KeySchedule> schedule;
    GcmContext context;
};

std::optional<GcmRun> startGcm(const QByteArray &key, const QByteArray &nonce)
{
    if (nonce.isEmpty())
        return std::nullopt;
    auto schedule = expandKey(key);
    if (!schedule)
        return std::nullopt;
    GcmContext context(CRYPTO_gcm128_new(&schedule->key, aesBlock), CRYPTO_gcm128_release);
    if (!context)
        return std::nullopt;
    CRYPTO_gcm128_setiv(context.get(), bytes(nonce), size_t(nonce.size()));
    return GcmRun{std::move(schedule), std::move(context)};
}

}  // namespace

std::optional<QByteArray> aes256Ctr(const QByteArray &key, const QByteArray &iv, const QByteArray &input)
{
    if (iv.size() != kAesBlockBytes)
        return std::nullopt;
    const auto schedule = expandKey(key);
    if (!schedule)
        return std::nullopt;
    QByteArray counter = iv;
    unsigned char keyStream[kAesBlockBytes] = {};
    unsigned int used = 0;
    QByteArray output(input.size(), Qt::Uninitialized);
    CRYPTO_ctr128_encrypt(bytes(input), bytes(output), size_t(input.size()), &schedule->key, bytes(counter), keyStream,
                          &used, aesBlock);
    return output;
}

std::optional<GcmSealed> aes256GcmSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &plain)
{
    const std::optional<GcmRun> run = startGcm(key, nonce);
    if (!run)
        return std::nullopt;
    GcmSealed sealed{QByteArray(plain.size(), Qt::Uninitialized), QByteArray(kGcmTagBytes, Qt::Uninitialized)};
    if (CRYPTO_gcm128_encrypt(run->context.get(), bytes(plain), bytes(sealed.cipher), size_t(plain.size())) != 0)
        return std::nullopt;
    CRYPTO_gcm128_tag(run->context.get(), bytes(sealed.tag), kGcmTagBytes);
    return sealed;
}

std::optional<QByteArray> aes256GcmOpen(const QByteArray &key, const QByteArray &nonce, const QByteArray &cipher,
                                        const QByteArray &tag)
{
    if (tag.size() != kGcmTagBytes)
        return std::nullopt;
    const std::optional<GcmRun> run = startGcm(key, nonce);
    if (!run)
        return std::nullopt;
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    if (CRYPTO_gcm128_decrypt(run->context.get(), bytes(cipher), bytes(plain), size_t(cipher.size())) != 0 ||
        CRYPTO_gcm128_finish(run->context.get(), bytes(tag), kGcmTagBytes) != 0)
        return std::nullopt;
    return plain;
}

}  // namespace mirrow::engine
