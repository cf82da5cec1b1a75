/*
 * Wires the VPN parts to the shared channel, locks, status and settings, then forwards calls to
 * them. The controller passes itself to the routing, the verifier and the switch as their
 * listenable, so what they announce reaches the listeners registered on it. Only isConnected()
 * decides something here, from the status and the settings.
 */
#include "vpn_controller.h"

namespace mirrow::app {

// Fields are made in the header's declaration order, whatever the order of this list. The locks,
// status and settings are absent here because they are default-made, ahead of the parts that take
// them. The lambda reads the status at each call, not once now.
VpnController::VpnController(VpnDependencies dependencies)
    : m_host(std::move(dependencies.channel)),
      m_publicAddress([this] { return m_status.tunneled(); }),
      m_routing(m_host, m_status, *this, m_settings, dependencies.presenter),
      m_verifier(m_status, *this, m_settings, m_routing, m_switch),
      m_switch(m_host, m_locks, m_status, *this, dependencies.chosenNode, m_settings, m_routing, m_verifier),
      m_repair(m_host, m_status, m_switch, dependencies.presenter)
{
}

// Fields are destroyed in reverse order, so the parts go before the shared state they refer to.
VpnController::~VpnController() = default;

bool VpnController::isConnected() const
{
    // For a tunnel that is up but not yet verified, this gives false with the setting on and true
    // with it off.
    if (m_settings.disconnectOnProbeFailure())
        return m_status.isVerified();
    return m_status.tunneled();
}

// --- Switching, polling and repair ---

void VpnController::setUserModel(UserModel *users) { m_switch.setUserModel(users); }
// The forwards are plain functions that hand back the part's own task, so they add no coroutine
// frame.
QCoro::Task<> VpnController::pushToken() { return m_switch.pushToken(); }
QCoro::Task<> VpnController::pushNode(std::optional<HiveNode> node) { return m_switch.pushNode(std::move(node)); }
QCoro::Task<> VpnController::applyRouting(bool reconnect) { return m_switch.applyRouting(reconnect); }
QCoro::Task<std::optional<QString>> VpnController::turnOn(bool markVerified) { return m_switch.turnOn(markVerified); }
QCoro::Task<> VpnController::turnOff(bool notify) { return m_switch.turnOff(notify); }
QCoro::Task<> VpnController::refreshStatus(bool notify, std::optional<bool> fallback, bool startProbe)
{
    return m_switch.refreshStatus(notify, fallback, startProbe);
}

QCoro::Task<bool> VpnController::runNetworkRepair(QWidget *context, bool silentFailure)
{
    return m_repair.runNetworkRepair(context, silentFailure);
}
void VpnController::onRepairConfirmed(QWidget *context, const QVariant &result) { m_repair.onRepairConfirmed(context, result); }
QCoro::Task<> VpnController::onHostFailedRepairChosen(
    QWidget *context, const QVariant &result, bool repairOffered,
    std::function<QCoro::Task<>(std::optional<QString> extraMessage)> reacquireHost)
{
    return m_repair.onHostFailedRepairChosen(context, result, repairOffered, std::move(reacquireHost));
}

// --- Verification and routing ---

QCoro::Task<> VpnController::verifyTunnelInternet(bool force) { return m_verifier.verifyTunnelInternet(force); }
QCoro::Task<> VpnController::setGlobalMode(bool value) { return m_routing.setGlobalMode(value); }
QCoro::Task<> VpnController::setSplitFilter(QString value) { return m_routing.setSplitFilter(std::move(value)); }
QCoro::Task<> VpnController::setProxyPreferred(bool value) { return m_routing.setProxyPreferred(value); }
QCoro::Task<> VpnController::saveSplitRouteRules() { return m_routing.saveSplitRouteRules(); }
QCoro::Task<> VpnController::pushSplitRules() { return m_routing.pushSplitRules(); }

}  // namespace mirrow::app
