#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <memory>

#include "api/account/deletion_ui.h"
#include "api/api_client.h"
#include "api/hosts/host_registry.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/session/user_model.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/identity/launch_params.h"
#include "core/prefs/preferences_store.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "fake_service.h"
#include "session_endpoints.h"
#include "startup/session_wiring.h"
#include "support/fake_hosts.h"
#include "support/fake_platform.h"
#include "support/fake_session_neighbours.h"
#include "vpn/context_tunnel.h"
#include "support/run_task.h"
#include "support/task_failure.h"

namespace mirrow::test {

// The name gtest shows for a row of a case table.
template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row> &info)
{
    return info.param.name;
}

// Serves the session endpoints on 127.0.0.1 and makes that service the confirmed host of a new client.
inline void startSessionService(fake::FakeService &service, std::shared_ptr<fake::SessionEndpointState> endpoints,
                                std::shared_ptr<app::ApiClient> &api)
{
    fake::addSessionEndpoints(service, std::move(endpoints));
    ASSERT_GT(service.start(), 0);
    api = std::make_shared<app::ApiClient>();
    api->initFields();
    pointHostsAt(service);
}

// A user model working through the real pipeline against the fake service on 127.0.0.1, with the
// platform's secure storage and preferences in memory.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSessionState();
        startSessionService(service, endpoints, api);
        ASSERT_FALSE(HasFatalFailure());

        secure = std::make_shared<app::SecureStore>(QStringLiteral("test_app_config_service"));
        auto &locator = app::ServiceLocator::instance();
        locator.registerSingleton<app::SecureStore>(secure);
        locator.registerSingleton<app::ApiClient>(api);
        preferences = std::make_shared<app::PreferencesStore>(platform.preferences);
        locator.registerSingleton<app::PreferencesStore>(preferences);
    }

    void TearDown() override
    {
        // The client goes first: its open connections would keep the service's workers waiting.
        app::ServiceLocator::instance().reset();
        api.reset();
        service.stop();
        resetSessionState();
    }

    static void resetSessionState()
    {
        app::HostRegistry::instance().reset();
        app::RemoteConfig::instance().reset();
        app::LaunchParams::values().clear();
    }

    // A model whose stored-session read has finished.
    std::unique_ptr<app::UserModel> makeModel()
    {
        auto model = std::make_unique<app::UserModel>(modelDependencies());
        // As the composition root names the root view's: the session the context acts as.
        app::HostRegistry::instance().setSession(model.get());
        const AsyncResult<std::optional<app::User>> loaded = model->sessionLoaded();
        EXPECT_TRUE(spinUntil([&] { return loaded.isDone(); }));
        return model;
    }

    // The session of a model the test makes: these neighbours, but the tunnel's properties as the locator's
    // controller knows them (none without one).
    app::SessionDependencies modelDependencies()
    {
        return app::SessionDependencies{{api, preferences}, neighbours, neighbours, neighbours, neighbours, neighbours,
                                        app::contextTunnel(), app::noRootView(), app::plainAccountDeletionUi()};
    }

    // The root view's session as the program builds it, but switching and handing over through `neighbours`.
    app::SessionDependencies rootSessionDependencies()
    {
        const app::SessionDependencies program = app::uiSessionDependencies();
        return app::SessionDependencies{program.services, neighbours, neighbours, program.records, program.followers,
                                        program.deletion, program.tunnelFacts, program.root, program.deletionUi};
    }

    // A signed-in session as the service last reported it, with this device's token id 17.
    static app::User signedInUser(const QString &uid = QStringLiteral("1001"))
    {
        app::User user;
        user.data = QJsonObject{{"status", "ok"}, {"token", QJsonObject{{"id", 17}, {"token", "tok-old"}}}};
        user.token = QStringLiteral("tok-old");
        user.uid = uid;
        user.name = QStringLiteral("demo");
        user.type = QStringLiteral("vip");
        user.endTime = QDateTime::currentDateTime().addDays(30);
        return user;
    }

    // The stored session record, none when nothing is stored.
    std::optional<QJsonObject> storedRecord()
    {
        const std::optional<QJsonValue> value = runTask(app::secureReadJson(QStringLiteral("user"), secure));
        if (!value || !value->isObject())
            return std::nullopt;
        return value->toObject();
    }

    void setScenario(const std::function<void(fake::SessionScenario &)> &shape)
    {
        fake::SessionScenario scenario = endpoints->scenario();
        shape(scenario);
        endpoints->setScenario(scenario);
    }

    FakePlatform platform;
    fake::FakeService service;
    std::shared_ptr<fake::SessionEndpointState> endpoints = std::make_shared<fake::SessionEndpointState>();
    std::shared_ptr<app::ApiClient> api;
    std::shared_ptr<app::SecureStore> secure;
    std::shared_ptr<app::PreferencesStore> preferences;
    FakeSessionNeighbours neighbours;
};

// The errors an error path reported, as "error: <message>".
struct CallbackLog {
    QStringList events;

    app::ErrorCallback error()
    {
        return [this](std::exception_ptr failure) {
            events.append(QStringLiteral("error: ") + app::errorMessageOf(failure).value_or(QStringLiteral("<none>")));
        };
    }
};

}  // namespace mirrow::test
