#include "vpn_controller.h"

#include <QFileInfo>

#include "core/boot_stage.h"
#include "core/identity/app_identity.h"
#include "core/identity/device_context.h"
#include "vpn_channel.h"

namespace mirrow::app {

VpnController::VpnController(std::shared_ptr<VpnChannel> channel) : m_channel(std::move(channel)) {}

bool VpnController::helperMode()
{
    static const bool helper =
        !QFileInfo::exists(AppIdentity::executableFolder() + QStringLiteral("../PlugIns/PacketTunnel.appex"));
    return helper;
}

QCoro::Task<> VpnController::loadAccess()
{
    BootStage::set(24.0);
    auto reply = co_await m_channel->invoke(QStringLiteral("access"));
    BootStage::set(25.0);
    m_accessCode = reply.isSuccess() ? reply.value.toString() : QString();
}

QCoro::Task<> VpnController::initTunnel()
{
    BootStage::set(26.0);
    const auto &device = DeviceContext::current();
    QVariantMap args;
    args.insert(QStringLiteral("app"), AppIdentity::app().toLower());
    args.insert(QStringLiteral("device_name"), device.deviceName.toLower());
    args.insert(QStringLiteral("device_brand"), device.deviceBrand.toLower());
    args.insert(QStringLiteral("device_model"), device.deviceModel.toLower());
    args.insert(QStringLiteral("device_os_version"), AppIdentity::osVersion().toLower());
    co_await m_channel->invoke(QStringLiteral("init"), args);
}

QCoro::Task<> VpnController::refreshStatus(bool notify, std::optional<bool> fallback, bool)
{
    auto reply = co_await m_channel->invoke(QStringLiteral("get_status"));
    if (reply.isSuccess() && reply.value.typeId() == QMetaType::Bool)
        m_tunneled = reply.value.toBool();
    else if (fallback)
        m_tunneled = *fallback;
    if (notify)
        notifyListeners();
}

}  // namespace mirrow::app
