/*
 * Gives each test a running fake service and a fresh set of app services registered in the
 * process-wide locator, then takes both down again. The host registry, the remote config, the log
 * shipping state and the deployment settings outlive a single test, so they are cleared or
 * reloaded at both ends. Order matters in the set-up: the settings path is exported before the
 * settings are reloaded, and the service runs before its base URL goes to the host registry.
 * Derived fixtures call the base SetUp first and the base TearDown last, and steer a test through
 * the settings writer and the canned answers.
 */
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "api/api_client.h"
#include "api/hosts/host_registry.h"
#include "api/session/user.h"
#include "api/tls/app_tls.h"
#include "catalogue_endpoints.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/deployment_settings.h"
#include "core/logs/log_shipping_agent.h"
#include "core/prefs/preferences_store.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "fake_service.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

#include <httplib.h>

namespace mirrow::test {

inline QString qs(const std::string &text) { return QString::fromStdString(text); }

// The app's services in the locator (API client, secure and preference stores, analytics) against a fake
// service with the catalogue endpoints on 127.0.0.1, whose host is known and confirmed, and a deployment
// settings file of the test's own.
class NodesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("MIRROW_FAKE_SERVICE_URL");
        resetState();
        ASSERT_TRUE(settingsDir.isValid());
        settingsPath = settingsDir.filePath(QStringLiteral("deployment.ini"));
        qputenv("MIRROW_SETTINGS", settingsPath.toUtf8());
        writeSettings({});
        fake::addCatalogueEndpoints(service, catalogueState);
        // One request per connection: the server closes it after the reply, so no idle keep-alive
        // connection holds a worker thread until it times out.
        service.server().set_keep_alive_max_count(1);
        ASSERT_GT(service.start(), 0);

        auto &locator = app::ServiceLocator::instance();
        client = std::make_shared<app::ApiClient>();
        client->initFields();
        locator.registerSingleton<app::ApiClient>(client);
        secure = std::make_shared<app::SecureStore>(QStringLiteral("test_app_config_service"));
        locator.registerSingleton<app::SecureStore>(secure);
        preferences = std::make_shared<app::PreferencesStore>(platform.preferences);
        locator.registerSingleton<app::PreferencesStore>(preferences);
        locator.registerSingleton<app::AnalyticsService>(analytics);
        auto &hosts = app::HostRegistry::instance();
        hosts.addKnownHost(qs(service.baseUrl()));
        hosts.setBaseUrl(qs(service.baseUrl()));
        hosts.setHostConfirmed(true);
    }

    void TearDown() override
    {
        // Stopped first, so that no handler is still answering while the shared state is cleared.
        // The reload comes after the variable is unset, or the settings would still be read from
        // the temporary directory.
        service.stop();
        resetState();
        app::ServiceLocator::instance().reset();
        qunsetenv("MIRROW_SETTINGS");
        app::DeploymentSettings::reload();
    }

    static void resetState()
    {
        app::HostRegistry::instance().reset();
        app::RemoteConfig::instance().reset();
        app::resetLogShippingState();
    }

    void writeSettings(const std::map<QString, QString> &values)
    {
        // QSettings merges into an existing file, so keys of an earlier call would survive. With
        // the file gone, each call states the whole configuration.
        QFile::remove(settingsPath);
        {
            // The inner scope makes the destructor write the values to disk before the reload
            // below reads them.
            QSettings settings(settingsPath, QSettings::IniFormat);
            for (const auto &[key, value] : values)
                settings.setValue(key, value);
        }
        app::DeploymentSettings::reload();
    }

    // The text may hold several certificates, and each one is added. Text without a readable
    // certificate adds nothing.
    static void trustPem(const std::string &pem)
    {
        for (const QSslCertificate &root : QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem))
            app::AppTls::addTrustedRoot(root);
    }

    void answer(const std::string &path, fake::CatalogueAnswer value)
    {
        // The server's threads read the answers while a test may still be changing them. A second
        // answer for a path replaces the first.
        std::lock_guard lock(catalogueState->mutex);
        catalogueState->answers[path] = std::move(value);
    }

    // Declared first and so destroyed last, after the stores built on its storage.
    FakePlatform platform;
    QTemporaryDir settingsDir;
    QString settingsPath;
    std::shared_ptr<fake::CatalogueEndpointState> catalogueState = std::make_shared<fake::CatalogueEndpointState>();
    fake::FakeService service;
    std::shared_ptr<app::ApiClient> client;
    std::shared_ptr<app::SecureStore> secure;
    std::shared_ptr<app::PreferencesStore> preferences;
    std::shared_ptr<app::AnalyticsService> analytics = std::make_shared<app::AnalyticsService>();
};

}  // namespace mirrow::test
