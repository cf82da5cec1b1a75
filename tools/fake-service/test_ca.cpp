/*
 * Creates a short-lived certificate authority in memory with OpenSSL, plus a server certificate
 * for the loopback address signed by it. The authority's key and certificate come first, because
 * the server certificate takes its issuer name and signature from them. One function builds both
 * kinds, and a null issuer means self-signed. Clients need the exported PEM text as a trust anchor
 * to accept the server. The object owns both keys and both certificates and frees them at its end.
 */
#include "test_ca.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace mirrow::fake {
namespace {

// The caller owns the returned key and has to free it.
EVP_PKEY *newKey()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    if (!key)
        throw std::runtime_error("cannot generate a test key");
    return key;
}

void addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context tells OpenSSL which certificates to derive values from: "hash" uses the
    // subject's key, "keyid" the issuer's identifier.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("cannot build a certificate extension");
    // OpenSSL adds its own copy at the end of the list (-1), so the local extension still has to
    // be freed.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

X509 *newCertificate(EVP_PKEY *subjectKey, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey)
{
    X509 *certificate = X509_new();
    // Versions are encoded from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit, for example 0xF3 to 0x73, keeps the encoded serial positive without an
    // extra leading zero byte.
    serial[0] &= 0x7F;
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
    // Valid from an hour ago, which tolerates slightly differing clocks, until 604800 seconds
    // (seven days) from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 24 * 3600);
    X509_set_pubkey(certificate, subjectKey);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Mirrow Tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    X509 *signer = issuer ? issuer : certificate;
    if (!issuer) {
        addExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // The server certificate's "keyid:always" copies this identifier from the authority and
        // fails if it is absent.
        addExtension(certificate, signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
        addExtension(certificate, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(certificate, signer, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (!X509_sign(certificate, issuerKey, EVP_sha256()))
        throw std::runtime_error("cannot sign a test certificate");
    return certificate;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority()
{
    m_caKey = newKey();
    m_caCertificate = newCertificate(m_caKey, "Mirrow Test CA", nullptr, m_caKey);
    m_serverKey = newKey();
    m_serverCertificate = newCertificate(m_serverKey, "127.0.0.1", m_caCertificate, m_caKey);
}

TestCertificateAuthority::~TestCertificateAuthority()
{
    X509_free(m_serverCertificate);
    EVP_PKEY_free(m_serverKey);
    X509_free(m_caCertificate);
    EVP_PKEY_free(m_caKey);
}

std::string TestCertificateAuthority::caCertificatePem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, m_caCertificate);
    char *data = nullptr;
    // The pointer leads into the BIO's own buffer, which has no terminating zero, so the text is
    // copied by length before the BIO is freed.
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, size_t(length));
    BIO_free(bio);
    return pem;
}

}  // namespace mirrow::fake
