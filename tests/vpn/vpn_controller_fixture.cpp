/*
 * Sets up the process-wide state a controller test depends on and puts it back afterwards, with
 * the controller built at first use so that preferences, mode and presenter can come before it.
 */
#include "vpn_controller_fixture.h"

#include "core/analytics/analytics_service.h"
#include "core/logs/log_shipping_agent.h"
#include "core/service_locator.h"
#include "support/run_task.h"

namespace mirrow::test {

VpnControllerTest::VpnControllerTest()
{
    app::resetLogShippingState();
    app::VpnController::overridePacketTunnelPresent(false);
    app::ServiceLocator::instance().registerSingleton<app::PreferencesStore>(preferences);
    app::ServiceLocator::instance().registerSingleton<app::AnalyticsService>(analytics);
}

VpnControllerTest::~VpnControllerTest()
{
    // Nothing the controller started may resume after it is gone: wait for every answer that will come.
    spinUntil([&] { return channel->unanswered() == channel->silentCount(); });
    // Destroyed by hand so that it goes while the mode override is still in place.
    m_controller.reset();
    app::VpnController::overridePacketTunnelPresent(std::nullopt);
    app::resetLogShippingState();
}

app::VpnController &VpnControllerTest::controller()
{
    if (!m_controller)
        m_controller = std::make_unique<app::VpnController>(vpnDependencies(channel, chosen, m_presenter ? *m_presenter : app::plainVpnPresenter()));
    return *m_controller;
}

void VpnControllerTest::setPreference(const QString &key, const QVariant &value)
{
    // Anything but a bool is stored as text, so the number 5 becomes "5".
    if (value.typeId() == QMetaType::Bool)
        runTask(preferences->prefsSetBool(key, value.toBool()));
    else
        runTask(preferences->prefsSetString(key, value.toString()));
}

void VpnControllerTest::settle()
{
    // Held answers are left out too, since they come only when the test releases them.
    spinUntil([&] { return channel->unanswered() == channel->silentCount() + channel->heldTotal(); });
    QCoreApplication::processEvents();
}

}  // namespace mirrow::test
