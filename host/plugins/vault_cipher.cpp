#include "vault_cipher.h"

#include <memory>

#include "crypto/open_ssl_library.h"

namespace mirrow::host {
namespace {

const QByteArray kMagic = QByteArrayLiteral("MSV1");
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext(const engine::OpenSslLibrary &ssl)
{
    return CipherContext(ssl.EVP_CIPHER_CTX_new(), ssl.EVP_CIPHER_CTX_free);
}

}  // namespace

std::optional<QByteArray> randomVaultBytes(int count)
{
    const engine::OpenSslLibrary *ssl = engine::openSsl();
    QByteArray bytes(count, Qt::Uninitialized);
    if (!ssl || ssl->RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> sealVault(const QByteArray &key, const QByteArray &plain)
{
    const engine::OpenSslLibrary *ssl = engine::openSsl();
    const auto nonce = randomVaultBytes(kNonceBytes);
    if (!ssl || !nonce)
        return std::nullopt;
    CipherContext context = newContext(*ssl);
    if (!context)
        return std::nullopt;
    QByteArray cipher(plain.size() + kTagBytes, Qt::Uninitialized);
    QByteArray tag(kTagBytes, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    auto *out = reinterpret_cast<unsigned char *>(cipher.data());
    if (ssl->EVP_EncryptInit_ex(context.get(), ssl->EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        ssl->EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        ssl->EVP_EncryptInit_ex(context.get(), nullptr, nullptr,
                                reinterpret_cast<const unsigned char *>(key.constData()),
                                reinterpret_cast<const unsigned char *>(nonce->constData())) != 1 ||
        ssl->EVP_EncryptUpdate(context.get(), out, &written,
                               reinterpret_cast<const unsigned char *>(plain.constData()),
                               int(plain.size())) != 1 ||
        ssl->EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten) != 1 ||
        ssl->EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
        return std::nullopt;
    cipher.resize(written + finalWritten);
    return kMagic + *nonce + tag + cipher;
}

std::optional<QByteArray> unsealVault(const QByteArray &key, const QByteArray &sealed)
{
    const int header = int(kMagic.size()) + kNonceBytes + kTagBytes;
    if (sealed.size() < header || !sealed.startsWith(kMagic))
        return std::nullopt;
    const QByteArray nonce = sealed.mid(kMagic.size(), kNonceBytes);
    QByteArray tag = sealed.mid(kMagic.size() + kNonceBytes, kTagBytes);
    const QByteArray cipher = sealed.mid(header);
    const engine::OpenSslLibrary *ssl = engine::openSsl();
    if (!ssl)
        return std::nullopt;
    CipherContext context = newContext(*ssl);
    if (!context)
        return std::nullopt;
    QByteArray plain(cipher.size() + kTagBytes, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    if (ssl->EVP_DecryptInit_ex(context.get(), ssl->EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        ssl->EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        ssl->EVP_DecryptInit_ex(context.get(), nullptr, nullptr,
                                reinterpret_cast<const unsigned char *>(key.constData()),
                                reinterpret_cast<const unsigned char *>(nonce.constData())) != 1 ||
        ssl->EVP_DecryptUpdate(context.get(), out, &written,
                               reinterpret_cast<const unsigned char *>(cipher.constData()),
                               int(cipher.size())) != 1 ||
        ssl->EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
        ssl->EVP_DecryptFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return std::nullopt;
    plain.resize(written + finalWritten);
    return plain;
}

}  // namespace mirrow::host
