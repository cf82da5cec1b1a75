/*
 * Encrypts and decrypts whole byte arrays with AES-256 through OpenSSL's EVP calls. Each function
 * checks its sizes, makes a context of its own, runs update and then final, and returns nothing if
 * a step fails, so no state is shared between calls. The GCM pair also shares startGcm, and what
 * aes256GcmSeal returns, together with the same key and nonce, is what aes256GcmOpen takes.
 */
#include "aes_modes.h"

#include <openssl/evp.h>

namespace mirrow::engine {
namespace {

const auto *bytes(const QByteArray &data) { return reinterpret_cast<const unsigned char *>(data.constData()); }
// The non-const data() detaches a shared array first, so writing through this pointer leaves other
// copies as they were.
auto *bytes(QByteArray &data) { return reinterpret_cast<unsigned char *>(data.data()); }

// A cipher context, freed (and its key schedule wiped by OpenSSL) when it goes.
class CipherContext {
public:
    // Allocation can fail and leave null, which is why callers test the context before its first
    // use.
    CipherContext() : m_context(EVP_CIPHER_CTX_new()) {}
    ~CipherContext()
    {
        if (m_context)
            EVP_CIPHER_CTX_free(m_context);
    }
    // A copy would free the same context a second time.
    CipherContext(const CipherContext &) = delete;
    CipherContext &operator=(const CipherContext &) = delete;

    EVP_CIPHER_CTX *get() const { return m_context; }
    explicit operator bool() const { return m_context != nullptr; }

private:
    EVP_CIPHER_CTX *m_context;
};

// GCM with a nonce of any length: the cipher first, then the nonce's length, then key and nonce.
bool startGcm(const CipherContext &context, bool encrypt, const QByteArray &key, const QByteArray &nonce)
{
    const auto init = encrypt ? &EVP_EncryptInit_ex : &EVP_DecryptInit_ex;
    // The nonce's length has to be set before the nonce is passed, because the last call takes
    // only a pointer and reads as many bytes as were set, 12 by default. Its null cipher keeps the
    // one chosen in the first call.
    return init(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) == 1 &&
           init(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1;
}

}  // namespace

std::optional<QByteArray> aes256Ctr(const QByteArray &key, const QByteArray &iv, const QByteArray &input)
{
    // OpenSSL gets bare pointers and reads 32 and 16 bytes from them, so a shorter array would be
    // read past its end.
    if (key.size() != kAes256KeyBytes || iv.size() != kAesBlockBytes)
        return std::nullopt;
    const CipherContext context;
    // Encryption serves both directions, since counter mode XORs the same key stream onto the
    // input either way.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, bytes(key), bytes(iv)) != 1)
        return std::nullopt;
    // Counter mode is a stream: the output is as long as the input, and the final call adds nothing.
    QByteArray output(input.size(), Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    if (EVP_EncryptUpdate(context.get(), bytes(output), &written, bytes(input), int(input.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), bytes(output) + written, &tail) != 1 ||
        written + tail != input.size())
        return std::nullopt;
    return output;
}

std::optional<GcmSealed> aes256GcmSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &plain)
{
    if (key.size() != kAes256KeyBytes || nonce.isEmpty())
        return std::nullopt;
    const CipherContext context;
    if (!context || !startGcm(context, true, key, nonce))
        return std::nullopt;
    GcmSealed sealed{QByteArray(plain.size(), Qt::Uninitialized), QByteArray(kGcmTagBytes, Qt::Uninitialized)};
    int written = 0;
    int tail = 0;
    // The tag exists only after the final call, so it is fetched last.
    if (EVP_EncryptUpdate(context.get(), bytes(sealed.cipher), &written, bytes(plain), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), bytes(sealed.cipher) + written, &tail) != 1 ||
        written + tail != plain.size() ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagBytes, bytes(sealed.tag)) != 1)
        return std::nullopt;
    return sealed;
}

std::optional<QByteArray> aes256GcmOpen(const QByteArray &key, const QByteArray &nonce, const QByteArray &cipher,
                                        const QByteArray &tag)
{
    // Setting the tag reads 16 bytes from a bare pointer, so its size is checked here along with
    // the key's.
    if (key.size() != kAes256KeyBytes || nonce.isEmpty() || tag.size() != kGcmTagBytes)
        return std::nullopt;
    const CipherContext context;
    if (!context || !startGcm(context, false, key, nonce))
        return std::nullopt;
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    // The tag is set before the final call, which checks it; OpenSSL only reads it.
    QByteArray expected = tag;
    // The update call writes plain bytes before the tag has been checked. They must not leave this
    // function until the final call succeeds; on a mismatch they are dropped with the local array.
    if (EVP_DecryptUpdate(context.get(), bytes(plain), &written, bytes(cipher), int(cipher.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagBytes, bytes(expected)) != 1 ||
        EVP_DecryptFinal_ex(context.get(), bytes(plain) + written, &tail) != 1 || written + tail != cipher.size())
        return std::nullopt;
    return plain;
}

}  // namespace mirrow::engine
