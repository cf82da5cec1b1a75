/*
 * Fills the account hooks with lambdas that look up the VpnController when they are called, so
 * account code can ask for the tunnel proof and the public address without holding the controller.
 */
#include "vpn_account_hooks.h"

#include <memory>

#include "api/auth/account_hooks.h"
#include "core/service_locator.h"
#include "vpn_controller.h"

namespace mirrow::app {
namespace {

std::shared_ptr<VpnController> contextController()
{
    auto &locator = ServiceLocator::instance();
    // Null while no controller is ready; the hooks then give an empty proof or address, or load
    // nothing.
    return locator.isReady<VpnController>() ? locator.get<VpnController>() : nullptr;
}

// Keeps the controller alive for the load it runs.
QCoro::Task<> loadProof(std::shared_ptr<VpnController> vpn)
{
    if (vpn)
        co_await vpn->loadTunnelProperties();
}

}  // namespace

void installVpnAccountHooks()
{
    AccountHooks &hooks = accountHooks();
    hooks.tunnelProof = [] {
        const std::shared_ptr<VpnController> vpn = contextController();
        return vpn ? TunnelProof{vpn->securityVersion(), vpn->tunnelSign()} : TunnelProof{};
    };
    hooks.loadTunnelProof = [] { return loadProof(contextController()); };
    hooks.publicAddress = [] {
        const std::shared_ptr<VpnController> vpn = contextController();
        if (!vpn)
            return QString();
        // Empty only when both addresses are empty.
        return vpn->publicIp().isEmpty() ? vpn->lastIp() : vpn->publicIp();
    };
}

}  // namespace mirrow::app
