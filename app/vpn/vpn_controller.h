#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/listenable.h"

namespace mirrow::app {

class VpnChannel;

// The single owner of the tunnel's state as the app sees it, and of every call on the VPN channel.
class VpnController : public Listenable {
    Q_OBJECT
public:
    explicit VpnController(std::shared_ptr<VpnChannel> channel);

    // True when the bundle has no packet-tunnel plug-in, so every tunnel call goes to the helper.
    static bool helperMode();

    bool isTunneled() const { return m_tunneled; }
    const QString &accessCode() const { return m_accessCode; }
    bool isGlobalMode() const { return true; }

    QCoro::Task<> loadAccess();
    QCoro::Task<> initTunnel();
    QCoro::Task<> refreshStatus(bool notify = false, std::optional<bool> fallback = std::nullopt,
                                bool startProbe = false);

private:
    std::shared_ptr<VpnChannel> m_channel;
    bool m_tunneled = false;
    QString m_accessCode;
};

}  // namespace mirrow::app
