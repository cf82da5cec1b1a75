#include "context_tunnel.h"

#include <memory>

#include "core/guarded_scope.h"
#include "core/service_locator.h"
#include "vpn_controller.h"

namespace mirrow::app {
namespace {

std::shared_ptr<VpnController> contextController()
{
    return ServiceLocator::instance().getIfReady<VpnController>();
}

// Each keeps the controller alive for the work it runs.
QCoro::Task<> switchOffWith(std::shared_ptr<VpnController> vpn)
{
    if (vpn)
        co_await vpn->turnOff();
}

QCoro::Task<> loadProofWith(std::shared_ptr<VpnController> vpn)
{
    if (vpn)
        co_await vpn->loadTunnelProperties();
}

}  // namespace

bool ContextTunnel::isUp() const
{
    const std::shared_ptr<VpnController> vpn = contextController();
    return vpn && vpn->tunneled();
}

QCoro::Task<> ContextTunnel::switchOff() { return switchOffWith(contextController()); }

bool ContextTunnel::helperMode() const { return VpnController::helperMode(); }

void ContextTunnel::pushToken()
{
    if (std::shared_ptr<VpnController> vpn = contextController())
        detach(vpn->pushToken());
}

TunnelProof ContextTunnel::tunnelProof() const
{
    const std::shared_ptr<VpnController> vpn = contextController();
    return vpn ? TunnelProof{vpn->securityVersion(), vpn->tunnelSign()} : TunnelProof{};
}

QCoro::Task<> ContextTunnel::loadTunnelProof() { return loadProofWith(contextController()); }

QString ContextTunnel::publicAddress() const
{
    const std::shared_ptr<VpnController> vpn = contextController();
    if (!vpn)
        return QString();
    return vpn->publicIp().isEmpty() ? vpn->lastIp() : vpn->publicIp();
}

ContextTunnel &contextTunnel()
{
    static ContextTunnel tunnel;
    return tunnel;
}

}  // namespace mirrow::app
