#pragma once

#include <memory>
#include <string>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace mirrow::fake {

// A certificate authority made up for one test run, and a server certificate it signed for 127.0.0.1 and
// localhost. Only a client told to trust this CA accepts the server; nothing is written to disk.
class TestCertificateAuthority {
public:
    TestCertificateAuthority();
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority &) = delete;
    TestCertificateAuthority &operator=(const TestCertificateAuthority &) = delete;

    std::string caCertificatePem() const;
    X509 *serverCertificate() const { return m_serverCertificate; }
    EVP_PKEY *serverKey() const { return m_serverKey; }

private:
    EVP_PKEY *m_caKey = nullptr;
    X509 *m_caCertificate = nullptr;
    EVP_PKEY *m_serverKey = nullptr;
    X509 *m_serverCertificate = nullptr;
};

}  // namespace mirrow::fake
