#pragma once

#include <memory>
#include <optional>

#include "vpn/connect/hive_node.h"
#include "vpn/vpn_channel.h"
#include "vpn/vpn_controller.h"
#include "vpn/vpn_presenter.h"

namespace mirrow::test {

// The node store's choice as a test sets it: none until the test names a node.
class FakeChosenNode final : public app::ChosenNode {
public:
    std::optional<app::HiveNode> node;
    std::optional<app::HiveNode> chosenNode() const override { return node; }
};

// A choice nobody makes: no node is ever chosen.
inline const app::ChosenNode &noChosenNode()
{
    static const FakeChosenNode none;
    return none;
}

// A controller's dependencies in a test: its channel, the node `chosen` names (none unless given) and the
// plain presenter unless another is given.
inline app::VpnDependencies vpnDependencies(std::shared_ptr<app::VpnChannel> channel,
                                            const app::ChosenNode &chosen = noChosenNode(),
                                            app::VpnPresenter &presenter = app::plainVpnPresenter())
{
    return app::VpnDependencies{std::move(channel), chosen, presenter};
}

}  // namespace mirrow::test
