// Asking the host whether the tunnel is up, and reading its answer by the back-end it runs.
#include "channels/vpn_channel_contract.h"
#include "core/guarded_scope.h"
#include "core/listenable.h"
#include "core/logs/caught.h"
#include "tunnel_switch.h"
#include "vpn/host_backend.h"
#include "vpn/host_channel.h"
#include "vpn/tunnel_status.h"
#include "vpn/verify/tunnel_verifier.h"
#include "vpn/vpn_channel.h"

namespace mirrow::app {

QCoro::Task<> TunnelSwitch::refreshStatus(bool notify, std::optional<bool> fallback, bool startProbe)
{
    std::optional<bool> state;
    try {
        const QVariant reply = co_await m_host.invoke(QString(channels::kGetStatus));
        const bool isFlag = reply.typeId() == QMetaType::Bool;
        if (HostBackend::helper()) {
            // Anything but a flag means the helper could not say; keep what is known.
            state = isFlag ? reply.toBool() : fallback.value_or(m_status.tunneled());
        } else if (!reply.isValid()) {
            state = false;
        } else if (isFlag) {
            state = reply.toBool();
        }
    } catch (const VpnChannelError &error) {
        if (!m_host.noticeHelperMissing(error))
            logCaught(QStringLiteral("Refreshing the tunnel status"));
        state.reset();
    } catch (...) {
        logCaught(QStringLiteral("Refreshing the tunnel status"));
        state.reset();
    }
    if (state)
        m_status.setTunneled(*state);
    else if (fallback)
        m_status.setTunneled(*fallback);

    if (notify)
        m_listeners.notifyListeners();

    if (startProbe && m_status.tunneled()) {
        if (m_status.connected() == Verification::Pending && m_verifier.probesRunning() < 1)
            m_status.setConnected(Verification::Verified);
        detach(m_verifier.verifyTunnelInternet(false));
    }
}

}  // namespace mirrow::app
