/*
 * Answers session, node and account code by passing each request to the controller that the
 * locator has ready. Work that suspends goes through a free coroutine that takes the controller by
 * value, so the coroutine's frame owns it until the work ends; plain reads hold it in a local
 * pointer. Token pushes and tray refreshes are detached, so their callers neither wait nor learn
 * the outcome.
 */
#include "context_tunnel.h"

#include <memory>

#include "core/guarded_scope.h"
#include "core/service_locator.h"
#include "host_backend.h"
#include "tray_controller.h"
#include "vpn_controller.h"

namespace mirrow::app {
namespace {

// May be null, so callers test the result. It is not kept, because the next call can come from
// another context.
std::shared_ptr<VpnController> contextController()
{
    return ServiceLocator::instance().getIfReady<VpnController>();
}

// Each keeps the controller alive for the work it runs.
QCoro::Task<> switchOffWith(std::shared_ptr<VpnController> vpn, bool notify)
{
    if (vpn)
        co_await vpn->turnOff(notify);
}

QCoro::Task<> switchOnWith(std::shared_ptr<VpnController> vpn)
{
    if (vpn)
        co_await vpn->turnOn();
}

QCoro::Task<> pushNodeWith(std::shared_ptr<VpnController> vpn, std::optional<Node> explicitNode)
{
    if (!vpn)
        co_return;
    // Named first: GCC 12 miscompiles temporaries built inside a co_await expression.
    std::optional<HiveNode> node;
    // Without an explicit node the option stays empty; a default HiveNode would pass for a real
    // node with blank fields.
    if (explicitNode)
        node = hiveNodeOf(*explicitNode);
    QCoro::Task<> push = vpn->pushNode(std::move(node));
    co_await push;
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

// The form without an argument tells the listeners; pass false to switch off quietly.
QCoro::Task<> ContextTunnel::switchOff() { return switchOffWith(contextController(), true); }

QCoro::Task<> ContextTunnel::switchOff(bool notify) { return switchOffWith(contextController(), notify); }

QCoro::Task<> ContextTunnel::switchOn() { return switchOnWith(contextController()); }

bool ContextTunnel::helperMode() const { return HostBackend::helper(); }

void ContextTunnel::pushToken()
{
    if (std::shared_ptr<VpnController> vpn = contextController())
        detach(vpn->pushToken());
}

QCoro::Task<> ContextTunnel::pushNode(std::optional<Node> explicitNode)
{
    return pushNodeWith(contextController(), std::move(explicitNode));
}

TunnelProof ContextTunnel::tunnelProof() const
{
    const std::shared_ptr<VpnController> vpn = contextController();
    // Filled by position, version before sign, so this order has to follow TunnelProof's fields.
    return vpn ? TunnelProof{vpn->securityVersion(), vpn->tunnelSign()} : TunnelProof{};
}

QCoro::Task<> ContextTunnel::loadTunnelProof() { return loadProofWith(contextController()); }

QString ContextTunnel::publicAddress() const
{
    const std::shared_ptr<VpnController> vpn = contextController();
    if (!vpn)
        return QString();
    // The last address stands in while the public one is empty; when both are empty, so is the
    // result.
    return vpn->publicIp().isEmpty() ? vpn->lastIp() : vpn->publicIp();
}

void ContextTunnel::tunnelStateChanged()
{
    if (std::shared_ptr<VpnController> vpn = contextController())
        vpn->notifyListeners();
}

void ContextTunnel::trayMenuStale() { detach(trayController().refreshTrayMenu()); }

ContextTunnel &contextTunnel()
{
    static ContextTunnel tunnel;
    return tunnel;
}

// Copies field by field, so a field added to HiveNode keeps its default until it is copied here
// too.
HiveNode hiveNodeOf(const Node &node)
{
    HiveNode hive;
    hive.ip = node.ip;
    hive.port = node.port;
    hive.host = node.host;
    hive.dnsProtocol = node.dnsProtocol;
    hive.tlsMode = node.tlsMode;
    // The limits change names: linkup becomes upload and linkdown becomes download.
    hive.uploadLimit = node.linkupLimit;
    hive.downloadLimit = node.linkdownLimit;
    hive.ipv6Enable = node.ipv6Enable;
    return hive;
}

}  // namespace mirrow::app
