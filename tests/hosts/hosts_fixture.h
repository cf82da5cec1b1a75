#pragma once

#include <gtest/gtest.h>

#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <vector>

#include "api/api_client.h"
#include "api/hosts/admin_host_gate.h"
#include "api/hosts/host_registry.h"
#include "api/session/user_model.h"
#include "catalogue_endpoints.h"
#include "core/config/remote_config.h"
#include "core/deployment_settings.h"
#include "core/identity/app_identity.h"
#include "core/prefs/preferences_store.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "fake_service.h"
#include "hosts_endpoints.h"
#include "support/fake_platform.h"
#include "support/fake_session_neighbours.h"
#include "support/run_task.h"

#include <httplib.h>

namespace mirrow::test {

inline QString qs(const std::string &text) { return QString::fromStdString(text); }

// A listening socket that accepts connections and never answers: a black-holed host.
class BlackHole {
public:
    BlackHole() { m_server.listen(QHostAddress::LocalHost, 0); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

// One fake API host with the host report, the public pages and the catalogue.
struct FakeHost {
    FakeHost()
    {
        fake::addHostsEndpoints(service, hostsState);
        fake::addCatalogueEndpoints(service, catalogueState);
        // One request per connection: stopping never waits for an idle keep-alive connection to expire.
        service.server().set_keep_alive_max_count(1);
        service.start();
    }
    ~FakeHost() { service.stop(); }
    QString url() const { return qs(service.baseUrl()); }
    size_t pings() const { return service.callCount("/api/v3/ping"); }
    size_t reports() const { return service.callCount("/api/v3/hub/report"); }
    QString pageUrl(const std::string &path) const { return url() + qs(path); }

    std::shared_ptr<fake::HostsEndpointState> hostsState = std::make_shared<fake::HostsEndpointState>();
    std::shared_ptr<fake::CatalogueEndpointState> catalogueState = std::make_shared<fake::CatalogueEndpointState>();
    fake::FakeService service;
};

// The real registry, probes and pipeline against fake hosts on 127.0.0.1, with short probe limits and a
// deployment settings file of the test's own.
class HostsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("MIRROW_FAKE_SERVICE_URL");
        resetState();
        app::HostRegistry::instance().setSession(&session);
        ASSERT_TRUE(settingsDir.isValid());
        settingsPath = settingsDir.filePath(QStringLiteral("deployment.ini"));
        qputenv("MIRROW_SETTINGS", settingsPath.toUtf8());
        writeSettings({});
        auto &locator = app::ServiceLocator::instance();
        client = std::make_shared<app::ApiClient>();
        client->initFields();
        locator.registerSingleton<app::ApiClient>(client);
        secure = std::make_shared<app::SecureStore>(QStringLiteral("test_app_config_service"));
        locator.registerSingleton<app::SecureStore>(secure);
        preferences = std::make_shared<app::PreferencesStore>(platform.preferences);
        locator.registerSingleton<app::PreferencesStore>(preferences);
        app::HostRegistry::instance().setLimits({std::chrono::milliseconds(1500), std::chrono::milliseconds(3000)});
    }

    void TearDown() override
    {
        resetState();
        qunsetenv("MIRROW_SETTINGS");
        app::DeploymentSettings::reload();
    }

    static void resetState()
    {
        app::HostRegistry::instance().reset();
        app::RemoteConfig::instance().reset();
        app::resetAdminHostGate();
    }

    // The service has confirmed an administrator in this run: the saved "host" counts.
    void confirmAdmin()
    {
        app::User admin;
        admin.token = QStringLiteral("admin-token");
        admin.roles = {QStringLiteral("admin")};
        session.user = admin;
        app::noteAdminRoleConfirmed(true);
    }

    // Replaces the deployment settings file (keys such as "hosts/built_in").
    void writeSettings(const std::map<QString, QString> &values)
    {
        QFile::remove(settingsPath);
        {
            QSettings settings(settingsPath, QSettings::IniFormat);
            for (const auto &[key, value] : values)
                settings.setValue(key, value);
        }
        app::DeploymentSettings::reload();
    }

    static QString joined(const QStringList &hosts) { return hosts.join(QLatin1Char('|')); }

    // A base URL nothing listens on.
    static QString deadHost()
    {
        fake::FakeService probe;
        const int port = probe.start();
        probe.stop();
        return QStringLiteral("http://127.0.0.1:%1").arg(port);
    }

    std::optional<QJsonValue> storedJson(const QString &key) { return runTask(app::secureReadJson(key)); }

    FakePlatform platform;
    // The session the context acts as.
    FakeSessionUser session;
    QTemporaryDir settingsDir;
    QString settingsPath;
    std::shared_ptr<app::ApiClient> client;
    std::shared_ptr<app::SecureStore> secure;
    std::shared_ptr<app::PreferencesStore> preferences;
};

}  // namespace mirrow::test
