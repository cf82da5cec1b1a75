#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/analytics/analytics_service.h"
#include "core/prefs/preferences_store.h"
#include "support/fake_chosen_node.h"
#include "support/fake_platform.h"
#include "support/scripted_vpn_channel.h"
#include "vpn/vpn_controller.h"

namespace mirrow::test {

// A controller over a scripted channel, in helper mode unless a test says otherwise, with a fresh
// preferences store and analytics service in the locator and nothing published yet.
class VpnControllerTest : public ::testing::Test {
protected:
    VpnControllerTest();
    ~VpnControllerTest() override;

    // Created at first use, so a test can set preferences before.
    app::VpnController &controller();
    void setPacketTunnelMode(bool packetTunnel) { app::VpnController::overridePacketTunnelPresent(packetTunnel); }
    void setPreference(const QString &key, const QVariant &value);
    // What the controller shows the user, named before its first use (the plain presenter otherwise); kept
    // until the controller is gone.
    void usePresenter(std::shared_ptr<app::VpnPresenter> presenter) { m_presenter = std::move(presenter); }
    // Lets the event loop deliver what is due (answers, detached tasks).
    void settle();

    FakePlatform platform;
    std::shared_ptr<ScriptedVpnChannel> channel = std::make_shared<ScriptedVpnChannel>();
    std::shared_ptr<app::PreferencesStore> preferences = std::make_shared<app::PreferencesStore>();
    std::shared_ptr<app::AnalyticsService> analytics = std::make_shared<app::AnalyticsService>();
    // The node store's choice that "set_hive" carries; none until a test names one.
    FakeChosenNode chosen;

private:
    std::shared_ptr<app::VpnPresenter> m_presenter;
    std::unique_ptr<app::VpnController> m_controller;
};

}  // namespace mirrow::test
