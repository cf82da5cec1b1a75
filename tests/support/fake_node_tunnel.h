#pragma once

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "vpn/nodes/nodes_dependencies.h"
#include "vpn/region_test/region_test_presenter.h"

namespace mirrow::test {

// The tunnel as the node store and the node and region tests move it, in a test's hands: its state is the
// test's to set, and every switch, hand-over and notice is recorded.
class FakeNodeTunnel final : public app::NodeTunnel, public app::NodeHandOver, public app::TunnelFollowers {
public:
    bool tunnelUp = false;
    int turnOffs = 0;
    int turnOns = 0;
    int tunnelNotices = 0;
    int trayRebuilds = 0;
    // Each hand-over's explicit node (none: the selected one).
    std::vector<std::optional<app::Node>> pushes;

    bool isUp() const override { return tunnelUp; }
    QCoro::Task<> switchOff(bool) override
    {
        ++turnOffs;
        tunnelUp = false;
        co_return;
    }
    QCoro::Task<> switchOn() override
    {
        ++turnOns;
        tunnelUp = true;
        co_return;
    }
    QCoro::Task<> pushNode(std::optional<app::Node> explicitNode) override
    {
        pushes.push_back(std::move(explicitNode));
        co_return;
    }
    void tunnelStateChanged() override { ++tunnelNotices; }
    void trayMenuStale() override { ++trayRebuilds; }

    // A node store over this tunnel, its region tests showing through `presenter` and its flags from `flags`.
    app::NodesDependencies dependencies(app::RegionTestPresenter &presenter = app::plainRegionTestPresenter(),
                                        app::RegionFlags &flags = app::resourceRegionFlags())
    {
        return app::NodesDependencies{*this, *this, *this, presenter, flags};
    }
};

}  // namespace mirrow::test
