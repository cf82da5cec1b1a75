#pragma once

#include "api/session/session_dependencies.h"
#include "connect/hive_node.h"
#include "nodes/nodes_dependencies.h"

namespace mirrow::app {

// The tunnel as the session, the account requests, the node store and the node and region tests see it: the
// calling execution context's VpnController, looked up at each call. Without one (a background job, a start
// that has not made it yet) the tunnel is down, switching it, handing a session or a node over and telling
// its listeners do nothing, and its properties are empty.
class ContextTunnel final : public TunnelSwitchOff,
                            public SessionHandOver,
                            public AccountTunnelFacts,
                            public NodeTunnel,
                            public NodeHandOver,
                            public TunnelFollowers {
public:
    bool isUp() const override;
    QCoro::Task<> switchOff() override;
    QCoro::Task<> switchOff(bool notify) override;
    QCoro::Task<> switchOn() override;
    bool helperMode() const override;
    void pushToken() override;
    QCoro::Task<> pushNode(std::optional<Node> explicitNode) override;
    TunnelProof tunnelProof() const override;
    QCoro::Task<> loadTunnelProof() override;
    QString publicAddress() const override;
    void tunnelStateChanged() override;
    // The tray controller's menu is rebuilt.
    void trayMenuStale() override;
};

// The process's one: it holds nothing, so every context shares it.
ContextTunnel &contextTunnel();

// What the host needs of a node to reach it.
HiveNode hiveNodeOf(const Node &node);

}  // namespace mirrow::app
