#include "vpn_wiring.h"

#include "core/config/config_dependents.h"
#include "core/guarded_scope.h"
#include "core/navigation/navigation_services.h"
#include "core/service_locator.h"
#include "connect/hive_node.h"
#include "nodes/node_tunnel_hooks.h"
#include "nodes/nodes_store.h"
#include "tray_controller.h"
#include "vpn_controller.h"

namespace mirrow::app {
namespace {

std::shared_ptr<VpnController> controller()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<VpnController>() ? locator.get<VpnController>() : nullptr;
}

QCoro::Task<> repair(std::shared_ptr<VpnController> vpn, QWidget *context)
{
    co_await vpn->runNetworkRepair(context);
}

// What the host needs of a node to reach it.
HiveNode hiveNodeOf(const Node &node)
{
    HiveNode hive;
    hive.ip = node.ip;
    hive.port = node.port;
    hive.host = node.host;
    hive.dnsProtocol = node.dnsProtocol;
    hive.tlsMode = node.tlsMode;
    hive.uploadLimit = node.linkupLimit;
    hive.downloadLimit = node.linkdownLimit;
    hive.ipv6Enable = node.ipv6Enable;
    return hive;
}

QCoro::Task<> pushNodeToHost(std::optional<Node> explicitNode)
{
    auto vpn = controller();
    if (!vpn)
        co_return;
    // Named first: GCC 12 miscompiles temporaries built inside a co_await expression.
    std::optional<HiveNode> node;
    if (explicitNode)
        node = hiveNodeOf(*explicitNode);
    QCoro::Task<> push = vpn->pushNode(std::move(node));
    co_await push;
}

QCoro::Task<> turnOffForNodes(bool notify)
{
    if (auto vpn = controller())
        co_await vpn->turnOff(notify);
}

QCoro::Task<> turnOnForNodes()
{
    if (auto vpn = controller())
        co_await vpn->turnOn();
}

// The node store's choice reaches the connect path, and the node and region tests move the tunnel through it.
void wireNodesToTunnel()
{
    selectedNodeSource() = []() -> std::optional<HiveNode> {
        const NodesStore *nodes = NodesStore::active();
        if (!nodes)
            return std::nullopt;
        const std::optional<Node> selected = nodes->selectedNode();
        if (!selected)
            return std::nullopt;
        return hiveNodeOf(*selected);
    };
    NodeTunnelHooks &hooks = nodeTunnelHooks();
    hooks.pushNode = [](std::optional<Node> explicitNode) { return pushNodeToHost(std::move(explicitNode)); };
    hooks.turnOff = [](bool notify) { return turnOffForNodes(notify); };
    hooks.turnOn = [] { return turnOnForNodes(); };
    // The tray's status line names the chosen node's region.
    trayController().setRegionSource([]() -> std::optional<QString> {
        const NodesStore *nodes = NodesStore::active();
        const std::optional<Node> selected = nodes ? nodes->selectedNode() : std::nullopt;
        return selected ? selected->region : std::nullopt;
    });
    hooks.rebuildTrayMenu = [] { detach(trayController().refreshTrayMenu()); };
}

}  // namespace

void installVpnWiring()
{
    wireNodesToTunnel();
    ConfigDependents &dependents = configDependents();
    dependents.applySplitModeConfig = [] {
        if (auto vpn = controller())
            vpn->applySplitModeConfig();
    };
    dependents.applyInternetTestConfig = [] {
        if (auto vpn = controller())
            vpn->applyInternetTestConfig();
    };

    navigationServices().runNetworkRepair = [](QWidget *context) {
        if (auto vpn = controller())
            detach(repair(vpn, context));
    };
}

}  // namespace mirrow::app
