#pragma once

#include "api/session/session_dependencies.h"

namespace mirrow::app {

// The tunnel as the session and the account requests see it: the calling execution context's VpnController,
// looked up at each call. Without one (a background job, a start that has not made it yet) the tunnel is
// down, switching it off and handing a session over do nothing, and its properties are empty.
class ContextTunnel final : public TunnelSwitchOff, public SessionHandOver, public AccountTunnelFacts {
public:
    bool isUp() const override;
    QCoro::Task<> switchOff() override;
    bool helperMode() const override;
    void pushToken() override;
    TunnelProof tunnelProof() const override;
    QCoro::Task<> loadTunnelProof() override;
    QString publicAddress() const override;
};

// The process's one: it holds nothing, so every context shares it.
ContextTunnel &contextTunnel();

}  // namespace mirrow::app
