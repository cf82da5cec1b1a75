#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "probe_records.h"

namespace mirrow::app {

class Listenable;
class RoutingSettings;
class TunnelStatus;
class TunnelSwitch;
class VpnSettings;

// Checks that a tunnel the host reports up carries internet traffic: the test URLs are fetched through
// it, the first answer marks the connection verified, and the fastest answer per node is tried first the
// next time. It keeps the probe records and the count of passes running. The verification state is
// `status`'s, which it reads and sets, telling `listeners`; the probe's settings are `settings`'s, which it
// also writes from the configuration. It asks `routing` whether the probe goes through the local proxy
// (and sends changed split rules), and `tunnelSwitch` for the node last pushed and to switch off a tunnel
// that failed.
class TunnelVerifier : public QObject {
public:
    TunnelVerifier(TunnelStatus &status, Listenable &listeners, VpnSettings &settings, RoutingSettings &routing,
                   TunnelSwitch &tunnelSwitch)
        : m_status(status), m_listeners(listeners), m_settings(settings), m_routing(routing), m_switch(tunnelSwitch)
    {
    }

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

    TunnelStatus &m_status;
    Listenable &m_listeners;
    VpnSettings &m_settings;
    RoutingSettings &m_routing;
    TunnelSwitch &m_switch;
    int m_probesRunning = 0;
    ProbeRecords m_probes;
};

}  // namespace mirrow::app
