#pragma once

#include <QVariant>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace mirrow::app {

class VpnController;

// The repair of the network: the tunnel and the system's DNS settings are reset, the service is waited
// for (a new API host is looked for when it does not answer), a tunnel that was up is reconnected and the
// user is told. It works through the controller's own calls.
class NetworkRepair {
public:
    explicit NetworkRepair(VpnController &vpn) : m_vpn(vpn) {}

    // Switches the tunnel off and has the host reset the system's DNS settings; whether it was up.
    QCoro::Task<bool> resetTunnelForRepair();
    // One reachability check of the service: 1 answered (and a tunnel that was up is on again), 0 not
    // reached, -1 the context went away.
    QCoro::Task<int> checkApiReachable(QWidget *context, bool wasUp);
    // The whole repair; shows the outcome unless it failed silently. True when the service answered.
    QCoro::Task<bool> runNetworkRepair(QWidget *context, bool silentFailure);
    // The repair dialog's answer: true starts the repair.
    void onRepairConfirmed(QWidget *context, const QVariant &result);
    // The host-failed dialog's answer, given over `context`: when the repair was chosen (and the context is
    // still there), repairs silently and then finds a host again, telling the user when the repair failed.
    QCoro::Task<> onHostFailedRepairChosen(QWidget *context, const QVariant &result, bool repairOffered,
                                           std::function<QCoro::Task<>(std::optional<QString> extraMessage)> reacquireHost);

private:
    VpnController &m_vpn;
};

}  // namespace mirrow::app
