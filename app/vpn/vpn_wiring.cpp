/*
 * Links the VPN side to the node store through two lookups, one giving the chosen node and one the
 * tray's region. Both ask for the active store at the moment of the call and keep no pointer to
 * it, so a replaced store is picked up by the next lookup.
 */
#include "vpn_wiring.h"

#include "connect/hive_node.h"
#include "context_tunnel.h"
#include "nodes/nodes_store.h"
#include "tray_controller.h"

namespace mirrow::app {
namespace {

class ActiveStoreChoice final : public ChosenNode {
public:
    std::optional<HiveNode> chosenNode() const override
    {
        // A null store and a store without a selection both end as nullopt.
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
}

}  // namespace mirrow::app
