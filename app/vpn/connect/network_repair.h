#pragma once

#include <QObject>
#include <QVariant>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace mirrow::app {

class HostChannel;
class TunnelStatus;
class TunnelSwitch;
class VpnPresenter;

// The repair of the network: the tunnel and the system's DNS settings are reset, the service is waited
// for (a new API host is looked for when it does not answer), a tunnel that was up is reconnected and the
// user is told. It has the host reset the DNS settings on `host`, reads whether the tunnel is up in
// `status`, switches it off and on again through `tunnelSwitch` and shows its progress and outcome
// through `presenter`.
class NetworkRepair : public QObject {
public:
    NetworkRepair(HostChannel &host, TunnelStatus &status, TunnelSwitch &tunnelSwitch, VpnPresenter &presenter)
        : m_host(host), m_status(status), m_switch(tunnelSwitch), m_presenter(presenter)
    {
    }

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
    HostChannel &m_host;
    TunnelStatus &m_status;
    TunnelSwitch &m_switch;
    VpnPresenter &m_presenter;
};

}  // namespace mirrow::app
