#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The TLS configuration of the app's own requests: the system's trusted roots, the roots the deployment
// names, plus the roots the app adds. Peer verification is always on; nothing in the app accepts a
// certificate that failed validation.
//
// While every root the app trusts is in the system's store, requests use Qt's own configuration, whose
// roots the TLS library looks up one at a time as handshakes need them. A root beyond the system's store
// (the deployment's, or a carried one the system lacks) can only be added to a configuration that lists
// every root: reading the ~300 system roots for it takes a while (a tenth of a second of processor time, and
// megabytes), so it happens in a worker (preload) when the first request needs it, which awaits it; a start
// whose first TLS request comes later, or never, does not pay for it. The node tests speak TLS themselves
// and always take the full list.
//
// The deployment's roots come from the PEM file that the deployment setting "tls/extraRootsFile" names
// (relative to the settings file's folder): trust anchors a test or demo deployment chooses for its own
// servers, as the system's store holds those of the machine. A product bundle sets none. A file that is
// missing, unreadable, larger than kMaxDeploymentRootsBytes or holds no certificate is logged and ignored.
class AppTls {
public:
    // A bundle of a few hundred roots stays well under this.
    static constexpr qint64 kMaxDeploymentRootsBytes = 1024 * 1024;

    // Starts reading the system's roots in a worker; harmless to call again.
    static void preload();
    // The configuration for a request: Qt's own while it holds every trusted root, else the full list once
    // the system's roots are read.
    static QCoro::Task<QSslConfiguration> configurationWhenReady();
    // Waits (without blocking) until the system's roots are read, so `configuration()` does not read them
    // on the calling thread.
    static QCoro::Task<> allRootsWhenReady();
    // The configuration that lists every trusted root, reading the system's roots on this thread when they
    // are not read yet.
    static QSslConfiguration configuration();
    // Whether the system's roots have been read into a list in this process.
    static bool systemRootsRead();
    // Adds a trusted root; false when it was already trusted. With its subject hash (OpenSSL's
    // X509_NAME_hash, as the system's store names its files) a root the system already holds leaves requests
    // on Qt's own configuration; without one it always counts as beyond the system's store.
    static bool addTrustedRoot(const QSslCertificate &certificate);
    static bool addTrustedRoot(const QSslCertificate &certificate, const QString &subjectHash);
    static bool isTrusted(const QSslCertificate &certificate);
    // Reads the deployment's roots again on this thread, replacing the ones read before (tests change the
    // settings); returns how many it trusts now.
    static qsizetype reloadDeploymentRoots();
};

// The PEM text of ISRG Root X2 (Internet Security Research Group, ECDSA P-384), which the app carries so
// that service hosts with certificates from that root work on systems whose own store lacks it.
const char *isrgRootX2Pem();

// Adds ISRG Root X2 to the app's TLS configuration. A root that is already there is not an error; a
// certificate that cannot be read is (it raises).
void trustExtraRootCertificate();

}  // namespace mirrow::app
