/*
 * Gives the VPN flow tests a whole environment in one process: HTTP traffic ends at a local
 * service, host commands at a simulated host and dialogs at a presenter that records them. A test
 * drives the controller and then reads the effects from these three. The host registry, the remote
 * configuration and the environment variables are shared by the whole process, so the constructor
 * brings them to a known state and the destructor clears them again. Within a test, writeSettings
 * changes the host sources and configureProbe the connection test.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <map>

#include "api/api_client.h"
#include "api/hosts/host_registry.h"
#include "api/session/user.h"
#include "core/config/remote_config.h"
#include "core/deployment_settings.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/service_locator.h"
#include "fake_service.h"
#include "probe_targets.h"
#include "simulated_host.h"
#include "vpn/vpn_presenter.h"
#include "vpn_controller_fixture.h"

#include <httplib.h>

namespace mirrow::test {

inline QString qs(const std::string &text) { return QString::fromStdString(text); }

// Records what the VPN layer shows instead of showing it.
struct RecordingPresenter final : app::VpnPresenter {
    void showProgress(QWidget *) override { ++progressShown; }
    void dismissProgress() override { ++progressDismissed; }
    void showRepairOutcome(QWidget *, const app::RepairOutcome &outcome) override { outcomes.append(outcome); }
    void showRoutingRulesUpdateNotice() override { ++rulesNotices; }

    int progressShown = 0;
    int progressDismissed = 0;
    int rulesNotices = 0;
    QList<app::RepairOutcome> outcomes;
};

// The controller over a simulated host, with the real API client against the fake service on 127.0.0.1 (its
// probe URLs answer, fail or stall), a root navigator, and deployment settings that ship no host sources.
class ServiceVpnTest : public VpnControllerTest {
protected:
    ServiceVpnTest()
    {
        qunsetenv("MIRROW_FAKE_SERVICE_URL");
        resetState();
        settingsPath = settingsDir.filePath(QStringLiteral("deployment.ini"));
        // Set before writeSettings, whose reload has to find the new file.
        qputenv("MIRROW_SETTINGS", settingsPath.toUtf8());
        writeSettings({{"hosts/built_in", ""}, {"hosts/built_in_pages", ""}, {"hosts/channel_seo", ""}});
        // One request per connection: stopping never waits for an idle keep-alive connection to expire.
        service.server().set_keep_alive_max_count(1);
        // The port is known only once the service has started, so this comes before the first use
        // of serviceUrl below.
        service.start();
        probes.start();
        client = std::make_shared<app::ApiClient>();
        client->initFields();
        app::ServiceLocator::instance().registerSingleton<app::ApiClient>(client);
        auto &hosts = app::HostRegistry::instance();
        hosts.setLimits({std::chrono::milliseconds(1500), std::chrono::milliseconds(3000)});
        hosts.addKnownHost(serviceUrl());
        hosts.setBaseUrl(serviceUrl());
        hosts.setHostConfirmed(true);
        navigator = new app::Navigator(nullptr, &app::rootNavigatorKey(), {}, &root);
        usePresenter(presenter);
    }
    ~ServiceVpnTest() override
    {
        // The probe targets are built on the service, so they stop first.
        probes.stop();
        service.stop();
        resetState();
        // Unset before the reload, so that the settings are no longer taken from the temporary
        // file, which goes away with settingsDir after this body.
        qunsetenv("MIRROW_SETTINGS");
        app::DeploymentSettings::reload();
    }

    static void resetState()
    {
        app::HostRegistry::instance().reset();
        app::RemoteConfig::instance().reset();
    }

    void writeSettings(const std::map<QString, QString> &values)
    {
        // QSettings keeps the keys already in a file, so without the removal those of an earlier
        // call would survive next to the new ones.
        QFile::remove(settingsPath);
        {
            // The inner scope ends before the reload because the destructor of QSettings writes
            // pending changes to disk.
            QSettings settings(settingsPath, QSettings::IniFormat);
            for (const auto &[key, value] : values)
                settings.setValue(key, value);
        }
        app::DeploymentSettings::reload();
    }

    // The remote configuration's connection test.
    void configureProbe(const QStringList &urls, const QString &status = QStringLiteral("on"),
                        const QString &action = QStringLiteral("mark"))
    {
        QJsonObject settings{{"status", status}, {"on_fail_action", action},
                             {"domains", QJsonArray::fromStringList(urls)}};
        // replace takes a whole set of values, so the change starts from the current ones to keep
        // what a test has set before.
        app::RemoteConfig::Values values = app::RemoteConfig::instance().values();
        values.insert(QStringLiteral("internet_test_status"),
                      QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
        app::RemoteConfig::instance().replace(values);
        controller().applyInternetTestConfig();
    }

    QString serviceUrl() const { return qs(service.baseUrl()); }

    // A base URL nothing listens on.
    static QString deadHost()
    {
        fake::FakeService probe;
        // Starting and stopping a service gives a port number that was usable a moment ago and has
        // no listener now.
        const int port = probe.start();
        probe.stop();
        return QStringLiteral("http://127.0.0.1:%1").arg(port);
    }

    QTemporaryDir settingsDir;
    QString settingsPath;
    fake::FakeService service;
    // Takes the service by its initializer, so it has to stay declared after it.
    fake::ProbeTargets probes{service};
    std::shared_ptr<app::ApiClient> client;
    QWidget root;
    app::Navigator *navigator = nullptr;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    // Its constructor puts the answers on the channel, and as a member it is built before the
    // fixture's constructor body runs.
    SimulatedHost host{*channel};
};

}  // namespace mirrow::test
