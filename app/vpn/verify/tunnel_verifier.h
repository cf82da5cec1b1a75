#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "probe_records.h"

namespace mirrow::app {

class VpnController;

// Checks that a tunnel the host reports up carries internet traffic: the test URLs are fetched through
// it, the first answer marks the connection verified, and the fastest answer per node is tried first the
// next time. It keeps the probe records and the count of passes running; the verification state itself
// is the controller's.
class TunnelVerifier {
public:
    explicit TunnelVerifier(VpnController &vpn) : m_vpn(vpn) {}

    // Reads the probe's settings from the remote configuration; in split routing with the tunnel down it
    // also sends changed split rules.
    void applyInternetTestConfig();
    QCoro::Task<> verifyTunnelInternet(bool force);
    // One fetch of a test URL; the answer record {"host", "duration"}, or an empty one.
    QCoro::Task<QVariantMap> probeTestDomain(QString url, std::function<void()> onSuccess);
    QVariantMap recordProbeSuccess(const QString &url, const std::function<void()> &onSuccess, qint64 startMs);
    // The node the probe cache is kept for: "ip|hive|port" of the last node pushed.
    QString connectionKey() const;
    const QHash<QString, QVariantMap> &probeCache() const { return m_probes.all(); }
    int probesRunning() const { return m_probesRunning; }

private:
    void keepFastestProbe(const QString &nodeKey, const QList<std::shared_ptr<QVariantMap>> &results);

    VpnController &m_vpn;
    int m_probesRunning = 0;
    ProbeRecords m_probes;
};

}  // namespace mirrow::app
