#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace mirrow::engine {

// The OpenSSL functions the program loads at their first use, one line each: the update package's signature
// check. (The stored values' ciphers are linked in, crypto/aes_modes.h; random bytes come from the kernel,
// crypto/secure_random.h.)
#define MIRROW_OPENSSL_FUNCTIONS(X)                                                                            \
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

// OpenSSL's crypto library, loaded by its soname at its first use rather than with the program: the start
// never needs it, and loading it with the program cost the start its relocations and its memory.
struct OpenSslLibrary {
#define MIRROW_OPENSSL_SLOT(name) decltype(&::name) name = nullptr;
    MIRROW_OPENSSL_FUNCTIONS(MIRROW_OPENSSL_SLOT)
#undef MIRROW_OPENSSL_SLOT
};

// The library's functions, loaded once per process; null when the library or one of them is missing (then
// nothing is verified). Thread-safe.
const OpenSslLibrary *openSsl();

}  // namespace mirrow::engine
