#pragma once

#include <openssl/aes.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/modes.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace mirrow::engine {

// The OpenSSL functions the program calls itself, one line each: the secure values' ciphers, random bytes,
// and the update package's signature check.
#define MIRROW_OPENSSL_FUNCTIONS(X)                                                                            \
    X(RAND_bytes)                                                                                              \
    X(EVP_sha256)                                                                                              \
    X(EVP_MD_CTX_new)                                                                                          \
    X(EVP_MD_CTX_free)                                                                                         \
    X(EVP_DigestVerifyInit)                                                                                    \
    X(EVP_DigestVerifyUpdate)                                                                                  \
    X(EVP_DigestVerifyFinal)                                                                                   \
    X(EVP_PKEY_free)                                                                                           \
    X(EVP_PKEY_get_base_id)                                                                                    \
    X(EVP_PKEY_get_bits)                                                                                       \
    X(EVP_PKEY_get_size)                                                                                       \
    X(EVP_PKEY_CTX_set_rsa_padding)                                                                            \
    X(EVP_PKEY_CTX_set_rsa_mgf1_md)                                                                            \
    X(EVP_PKEY_CTX_set_rsa_pss_saltlen)                                                                        \
    X(CRYPTO_gcm128_new)                                                                                       \
    X(CRYPTO_gcm128_setiv)                                                                                     \
    X(CRYPTO_gcm128_encrypt)                                                                                   \
    X(CRYPTO_gcm128_decrypt)                                                                                   \
    X(CRYPTO_gcm128_finish)                                                                                    \
    X(CRYPTO_gcm128_tag)                                                                                       \
    X(CRYPTO_gcm128_release)                                                                                   \
    X(CRYPTO_ctr128_encrypt)                                                                                   \
    X(BIO_new_mem_buf)                                                                                         \
    X(BIO_free)                                                                                                \
    X(PEM_read_bio_PUBKEY)

// OpenSSL's crypto library, loaded by its soname at its first use rather than with the program: the start
// reaches its first frame without it (a returning user's secure values are opened on the storage worker),
// and loading it with the program cost the start its relocations and its memory.
struct OpenSslLibrary {
#define MIRROW_OPENSSL_SLOT(name) decltype(&::name) name = nullptr;
    MIRROW_OPENSSL_FUNCTIONS(MIRROW_OPENSSL_SLOT)
#undef MIRROW_OPENSSL_SLOT
    // AES's block functions, which the stored data's ciphers run their modes on (crypto/aes_modes.h).
    // OpenSSL 3 marks them as an interface of the past but exports them; they are typed here rather than
    // through their declarations, so using them warns nowhere.
    int (*AES_set_encrypt_key)(const unsigned char *userKey, int bits, AES_KEY *key) = nullptr;
    void (*AES_encrypt)(const unsigned char *in, unsigned char *out, const AES_KEY *key) = nullptr;
};

// The library's functions, loaded once per process; null when the library or one of them is missing (then
// nothing is encrypted, decrypted or verified). Thread-safe.
const OpenSslLibrary *openSsl();

}  // namespace mirrow::engine
