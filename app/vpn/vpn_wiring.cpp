#include "vpn_wiring.h"

#include "core/guarded_scope.h"
#include "core/navigation/navigation_services.h"
#include "core/service_locator.h"
#include "connect/hive_node.h"
#include "context_tunnel.h"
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

class ActiveStoreChoice final : public ChosenNode {
public:
    std::optional<HiveNode> chosenNode() const override
    {
        const NodesStore *nodes = NodesStore::active();
        const std::optional<Node> selected = nodes ? nodes->selectedNode() : std::nullopt;
        return selected ? std::optional<HiveNode>(hiveNodeOf(*selected)) : std::nullopt;
    }
};

void wireNodesToTunnel()
{
    // The tray's status line names the chosen node's region.
    trayController().setRegionSource([]() -> std::optional<QString> {
        const NodesStore *nodes = NodesStore::active();
        const std::optional<Node> selected = nodes ? nodes->selectedNode() : std::nullopt;
        return selected ? selected->region : std::nullopt;
    });
}

}  // namespace

const ChosenNode &activeNodeChoice()
{
    static const ActiveStoreChoice choice;
    return choice;
}

void installVpnWiring()
{
    wireNodesToTunnel();

    navigationServices().runNetworkRepair = [](QWidget *context) {
        if (auto vpn = controller())
            detach(repair(vpn, context));
    };
}

}  // namespace mirrow::app
