#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace mirrow::engine {

// The OpenSSL functions the program loads at their first use, one line each: the stored values' ciphers
// (crypto/aes_modes.h) and the update package's signature check. (Random bytes come from the kernel,
// crypto/secure_random.h.)
#define MIRROW_OPENSSL_FUNCTIONS(X)                                                                            \
    X(EVP_CIPHER_CTX_new)                                                                                      \
    X(EVP_CIPHER_CTX_free)                                                                                     \
    X(EVP_CIPHER_CTX_ctrl)                                                                                     \
    X(EVP_aes_256_ctr)                                                                                         \
    X(EVP_aes_256_gcm)                                                                                         \
    X(EVP_EncryptInit_ex)                                                                                      \
    X(EVP_EncryptUpdate)                                                                                       \
    X(EVP_EncryptFinal_ex)                                                                                     \
    X(EVP_DecryptInit_ex)                                                                                      \
    X(EVP_DecryptUpdate)                                                                                       \
    X(EVP_DecryptFinal_ex)                                                                                     \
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
    X(BIO_new_mem_buf)                                                                                         \
    X(BIO_free)                                                                                                \
    X(PEM_read_bio_PUBKEY)

// OpenSSL's crypto library, loaded by its soname at its first use rather than with the program: a first start
// never needs it.
struct OpenSslLibrary {
#define MIRROW_OPENSSL_SLOT(name) decltype(&::name) name = nullptr;
    MIRROW_OPENSSL_FUNCTIONS(MIRROW_OPENSSL_SLOT)
#undef MIRROW_OPENSSL_SLOT
};

// The library's functions, loaded once per process; null when the library or one of them is missing (then
// nothing is verified). Thread-safe.
const OpenSslLibrary *openSsl();

}  // namespace mirrow::engine
