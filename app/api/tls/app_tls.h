#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The TLS configuration of the app's own requests: the system's trusted roots plus the roots the app adds.
// Peer verification is always on; nothing in the app accepts a certificate that failed validation. Reading
// the system's roots takes a while, so it happens in a worker, started early (preload) and awaited by the
// first request that needs it.
class AppTls {
public:
    // Starts reading the system's roots in a worker; harmless to call again.
    static void preload();
    // The configuration, once the system's roots are read.
    static QCoro::Task<QSslConfiguration> configurationWhenReady();
    // The configuration now, reading the system's roots on this thread when they are not read yet.
    static QSslConfiguration configuration();
    // Adds a trusted root; false when it was already trusted.
    static bool addTrustedRoot(const QSslCertificate &certificate);
    static bool isTrusted(const QSslCertificate &certificate);
};

// The PEM text of ISRG Root X2 (Internet Security Research Group, ECDSA P-384), which the app carries so
// that service hosts with certificates from that root work on systems whose own store lacks it.
const char *isrgRootX2Pem();

// Adds ISRG Root X2 to the app's TLS configuration. A root that is already there is not an error; a
// certificate that cannot be read is (it raises).
void trustExtraRootCertificate();

}  // namespace mirrow::app
