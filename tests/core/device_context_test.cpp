/*
 * Checks how setupDeviceContext settles the device ID and which default parameters analytics holds
 * afterwards. The fixture first puts a preferences store, a secure store and an analytics service
 * into the shared service locator. A test then changes one input, such as the fake device record,
 * the stored deviceID or the tunnel, and runs the setup through runTask. Results are read from
 * AppIdentity, DeviceContext and the analytics service.
 */
#include <gtest/gtest.h>

#include "core/analytics/analytics_service.h"
#include "core/identity/app_identity.h"
#include "core/identity/device_context.h"
#include "core/prefs/preferences_store.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "core/tunnel_state.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

using namespace mirrow;

namespace {

class DeviceContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto &locator = app::ServiceLocator::instance();
        // The locator outlives a single test, and SetUp registers the same three types each time,
        // so reassignment has to be allowed before the first registration.
        locator.setAllowReassignment(true);
        locator.registerSingleton(std::make_shared<app::PreferencesStore>());
        locator.registerSingleton(secure);
        locator.registerSingleton(analytics);
    }
    test::FakePlatform platform;
    std::shared_ptr<app::SecureStore> secure = std::make_shared<app::SecureStore>("vesk_app_config_service");
    std::shared_ptr<app::AnalyticsService> analytics = std::make_shared<app::AnalyticsService>();
};

TEST_F(DeviceContextTest, IdIsTheDigestOfTheSystemGuid)
{
    test::runTask(app::setupDeviceContext(nullptr));
    EXPECT_EQ(app::AppIdentity::device(), app::md5HexOrEmpty("guid-1234"));
    EXPECT_EQ(app::DeviceContext::current().deviceBrand, "apple");
    EXPECT_EQ(app::DeviceContext::current().deviceModelName, "MacBook Pro (14-inch, 2021)");
    EXPECT_FALSE(app::DeviceContext::current().largeScreen) << "840x1440 at ratio 2 is 420 logical";
}

TEST_F(DeviceContextTest, StoredIdWinsAndAnEmptyOneIsIgnored)
{
    test::runTask(secure->write("deviceID", QString("stored-id")));
    test::runTask(app::setupDeviceContext(nullptr));
    EXPECT_EQ(app::AppIdentity::device(), "stored-id");

    // An empty string is a stored value too, but it must not become the ID: setup goes back to the
    // digest of the GUID.
    test::runTask(secure->write("deviceID", QString("")));
    test::runTask(app::setupDeviceContext(nullptr));
    EXPECT_EQ(app::AppIdentity::device(), app::md5HexOrEmpty("guid-1234"));
}

TEST_F(DeviceContextTest, MachineWithoutGuidKeepsOneGeneratedIdAcrossStarts)
{
    platform.device->record.systemGUID.clear();
    test::runTask(app::setupDeviceContext(nullptr));
    const QString first = app::AppIdentity::device();
    // 32 is the length of an MD5 digest in hex, so the generated ID has the same form as one
    // derived from a GUID.
    EXPECT_EQ(first.size(), 32);
    EXPECT_EQ(test::runTask(secure->read("deviceID")).value_or(""), first);

    // The reset drops the ID held in memory. Without it the last check could pass on the leftover
    // value instead of the one read back from the secure store.
    app::AppIdentity::reset();
    test::runTask(app::setupDeviceContext(nullptr));
    EXPECT_EQ(app::AppIdentity::device(), first);
}

TEST_F(DeviceContextTest, PublishesTheDefaultParameters)
{
    test::runTask(app::setupDeviceContext(nullptr));
    const QVariantMap &defaults = analytics->defaultParameters();
    EXPECT_EQ(defaults.value("platform"), "macos");
    EXPECT_EQ(defaults.value("source"), "mirrow");
    EXPECT_EQ(defaults.value("channel"), "seo");
    EXPECT_EQ(defaults.value("device"), app::md5HexOrEmpty("guid-1234"));
    EXPECT_TRUE(defaults.contains("clipboard_source"));
    // The key is present with an invalid QVariant, which differs from country_manual below, where
    // the key itself is missing.
    EXPECT_FALSE(defaults.value("clipboard_source").isValid()) << "no value while the source is the product's";
    EXPECT_FALSE(defaults.contains("country_manual"));
}

// The routing mode of the tunnel it is handed is one of the parameters; without a tunnel everything counts
// as routed through it.
TEST_F(DeviceContextTest, TheGlobalModeParameterFollowsTheTunnelHandedIn)
{
    struct Tunnel final : app::TunnelState {
        bool global = true;
        // Fixed at false in every case, so the expected true of the "global" row can come only
        // from isGlobalMode.
        bool tunneled() const override { return false; }
        bool isGlobalMode() const override { return global; }
    };
    struct Case {
        const char *name;
        std::optional<bool> tunnelGlobal;
        bool expected;
    };
    const Case cases[] = {{"no tunnel", std::nullopt, true}, {"global", true, true}, {"split", false, false}};
    for (const Case &c : cases) {
        Tunnel tunnel;
        // The fallback has no effect on the "no tunnel" row, because setup is then handed a null
        // pointer instead of this object.
        tunnel.global = c.tunnelGlobal.value_or(true);
        test::runTask(app::setupDeviceContext(c.tunnelGlobal ? &tunnel : nullptr));
        EXPECT_EQ(analytics->defaultParameters().value("global_mode"), c.expected) << c.name;
    }
}

TEST_F(DeviceContextTest, FailureToReadTheDeviceRaises)
{
    platform.device->fail = true;
    EXPECT_THROW(test::runTask(app::setupDeviceContext(nullptr)), std::exception);
}

}  // namespace
