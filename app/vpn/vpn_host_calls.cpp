// The controller's own calls on the host's VPN channel, which need no lock and no part (the status is the
// switch's), and its listener for the host's calls.
#include <QPointer>
#include <chrono>

#include "async/timeout.h"
#include "channels/vpn_channel_contract.h"
#include "core/boot_stage.h"
#include "core/guarded_scope.h"
#include "core/identity/app_identity.h"
#include "core/identity/device_context.h"
#include "core/logs/caught.h"
#include "vpn_controller.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

// The host's core library answers at once; a reply this late is not coming.
constexpr auto kTunnelVersionLimit = 5s;
// A caller of the tunnel properties waits no longer than this; the load itself goes on.
constexpr auto kPropertiesWaitLimit = 5s;

QCoro::Task<> waitFor(AsyncEvent event) { co_await event; }

}  // namespace

QCoro::Task<QVariant> VpnController::invokeVpnChannel(const QString &method, const QVariantMap &arguments)
{
    return m_host.invoke(method, arguments);
}

void VpnController::printToHost(const QString &message) { m_host.print(message); }

void VpnController::listenVpnChannel()
{
    QPointer<VpnController> self(this);
    m_host.listen([self](const QString &method) {
        if (!self || method != channels::kVpnHelperUnavailable)
            return;
        self->setTunneled(false);
        self->notifyListeners();
    });
}

QCoro::Task<> VpnController::loadAccess()
{
    BootStage::set(BootPoint::AccessAsked);
    const QVariant reply = co_await m_host.invoke(QString(channels::kAccess));
    BootStage::set(BootPoint::AccessAnswered);
    m_accessCode = replyAsText(reply);
}

QCoro::Task<> VpnController::initTunnel()
{
    BootStage::set(BootPoint::TunnelInit);
    const auto &device = DeviceContext::current();
    QVariantMap arguments;
    arguments.insert(QStringLiteral("app"), AppIdentity::app().toLower());
    arguments.insert(QStringLiteral("device_name"), device.deviceName.toLower());
    arguments.insert(QStringLiteral("device_brand"), device.deviceBrand.toLower());
    arguments.insert(QStringLiteral("device_model"), device.deviceModel.toLower());
    arguments.insert(QStringLiteral("device_os_version"), AppIdentity::osVersion().toLower());
    co_await m_host.invoke(QString(channels::kInit), arguments);
    detach(loadTunnelProperties());
}

QCoro::Task<std::optional<QString>> VpnController::fetchTunnelVersion()
{
    QVariant reply;
    try {
        // Named first: GCC 12 destroys some temporaries of a co_await expression twice.
        const QString method(channels::kGetTunnelVersion);
        auto call = m_host.invoke(method);
        reply = co_await withTimeout(std::move(call), std::chrono::milliseconds(kTunnelVersionLimit));
    } catch (const TimeoutError &) {
        co_return std::nullopt;
    }
    co_return replyAsText(reply);
}

QCoro::Task<std::optional<QString>> VpnController::fetchTunnelProperty(const QString &key)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("key"), key);
    const QVariant reply = co_await m_host.invoke(QString(channels::kTunnelProperty), arguments);
    co_return replyAsText(reply);
}

QCoro::Task<> VpnController::loadTunnelProperties()
{
    if (!m_securityVersion.isEmpty() && !m_tunnelSign.isEmpty())
        co_return;
    AsyncEvent pending;
    if (m_pendingPropertiesLoad) {
        pending = *m_pendingPropertiesLoad;
    } else {
        m_pendingPropertiesLoad = pending;
        detach(runPropertiesLoad(pending));
    }
    try {
        co_await withTimeout(waitFor(pending), std::chrono::milliseconds(kPropertiesWaitLimit));
    } catch (const TimeoutError &) {
        // The load goes on; this caller stops waiting for it.
    }
}

// Detached: the controller may go away while a property is asked for, so each step looks first.
QCoro::Task<> VpnController::runPropertiesLoad(AsyncEvent done)
{
    QPointer<VpnController> self(this);
    try {
        if (m_securityVersion.isEmpty()) {
            auto fetch = fetchTunnelProperty(QString(kSecurityVersionKey));
            const std::optional<QString> value = co_await fetch;
            if (self && value)
                m_securityVersion = *value;
        }
        if (self && m_tunnelSign.isEmpty()) {
            auto fetch = fetchTunnelProperty(QString(kTunnelSignKey));
            const std::optional<QString> value = co_await fetch;
            if (self && value)
                m_tunnelSign = *value;
        }
    } catch (...) {
        // The fields keep what they had; the next caller starts a new load.
        logCaught(QStringLiteral("Loading the tunnel properties"));
    }
    if (self)
        m_pendingPropertiesLoad.reset();
    done.set();
}

}  // namespace mirrow::app
