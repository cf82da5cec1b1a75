#pragma once

#include <QString>
#include <QtGlobal>

namespace mirrow::host {

// An error object as the tunnel-provider layer and the tunnel manager hand them on: a domain, a code and a
// description. Errors of the system layer keep their domain and code on the way up, so callers can map them.
struct TunnelError {
    QString domain;
    qint64 code = 0;
    QString description;

    friend bool operator==(const TunnelError &, const TunnelError &) = default;
};

// The system's VPN error domain and its codes, as start, load and save failures carry them.
inline constexpr char kVpnErrorDomain[] = "NEVPNErrorDomain";

enum VpnErrorCode : qint64 {
    kVpnConfigurationInvalid = 1,
    kVpnConfigurationDisabled = 2,
    kVpnConnectionFailed = 3,
    kVpnConfigurationStale = 4,
    kVpnConfigurationReadWriteFailed = 5,
    kVpnConfigurationUnknown = 6,
};

inline TunnelError vpnError(VpnErrorCode code, const QString &description) {
    return TunnelError{QString::fromLatin1(kVpnErrorDomain), code, description};
}

}  // namespace mirrow::host
