#pragma once

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "api/api_client.h"
#include "api/hosts/host_registry.h"
#include "api/session/user.h"
#include "config/config_refresh.h"
#include "core/config/config_dependents.h"
#include "core/config/config_schedule.h"
#include "core/config/remote_config.h"
#include "core/identity/app_identity.h"
#include "core/prefs/preferences_store.h"
#include "core/router/app_navigation.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "support/fake_platform.h"
#include "support/fake_session_neighbours.h"
#include "support/run_task.h"

namespace mirrow::test {

// A context with the stores and an API client in its locator, and the configuration and its schedule at their
// start values; its configuration refresh has no dependents until a test gives it its own.
class ConfigTest : public ::testing::Test {
public:
    // A test name from a case's description.
    template <typename Info>
    static std::string caseName(const Info &testInfo)
    {
        std::string name = testInfo.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    }

protected:
    void SetUp() override
    {
        resetConfigState();
        app::HostRegistry::instance().setSession(&session);
        app::AppIdentity::setChannel(QStringLiteral("seo"));
        app::AppIdentity::setLang(QStringLiteral("en"));
        auto &locator = app::ServiceLocator::instance();
        preferences = std::make_shared<app::PreferencesStore>(platform.preferences);
        locator.registerSingleton<app::PreferencesStore>(preferences);
        secure = std::make_shared<app::SecureStore>(app::secureServiceName(app::AppIdentity::app()));
        locator.registerSingleton<app::SecureStore>(secure);
        api = std::make_shared<app::ApiClient>();
        api->initFields();
        locator.registerSingleton<app::ApiClient>(api);
    }

    void TearDown() override
    {
        api.reset();
        resetConfigState();
    }

    static void resetConfigState()
    {
        app::RemoteConfig::instance().reset();
        app::HostRegistry::instance().reset();
        app::ConfigSchedule::instance().reset();
        app::resetAppNavigation();
    }

    static QJsonObject json(const QByteArray &text) { return QJsonDocument::fromJson(text).object(); }

    // Lets the tasks that were started and not waited for run.
    static void settle() { spinUntil([] { return false; }, std::chrono::milliseconds(50)); }

    FakePlatform platform;
    // The session the context acts as.
    FakeSessionUser session;
    std::shared_ptr<app::PreferencesStore> preferences;
    std::shared_ptr<app::SecureStore> secure;
    std::shared_ptr<app::ApiClient> api;
    // The context's configuration refresh: emplaced anew over the dependents a test watches.
    std::optional<app::ConfigRefresh> config{std::in_place, app::noConfigDependents()};
};

}  // namespace mirrow::test
