#include "vpn_wiring.h"

#include "core/config/config_dependents.h"
#include "core/guarded_scope.h"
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
    ConfigDependents &dependents = configDependents();
    dependents.applySplitModeConfig = [] {
        if (auto vpn = controller())
            vpn->applySplitModeConfig();
    };
    dependents.applyInternetTestConfig = [] {
        if (auto vpn = controller())
            vpn->applyInternetTestConfig();
    };
}

}  // namespace mirrow::app
