#pragma once

// The real root view, router, pipeline and discovery against the fake service, from the program's start to
// its first screen; the dialogs answered from a script unless a test puts the kit's own in.
#include "config/identity_switch.h"
#include "session/session_fixture.h"

#include <QDir>
#include <algorithm>
#include <vector>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include "api/hosts/host_registry.h"
#include "config/config_refresh.h"
#include "config/config_services.h"
#include "core/analytics/analytics_service.h"
#include "core/deployment_settings.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/navigation/dialog_presenter.h"
#include "startup/navigation_wiring.h"
#include "core/router/app_navigation.h"
#include "core/router/router.h"
#include "catalogue_endpoints.h"
#include "config/config_services.h"
#include "config_endpoints.h"
#include "device_endpoints.h"
#include "first_frame.h"
#include "hosts_endpoints.h"
#include "observability/observability_fakes.h"
#include "platform/connectivity.h"
#include "platform/platform_registry.h"
#include "routing/routing_fakes.h"
#include "startup/splash/host_reacquisition.h"
#include "ui/menus/menu_lists.h"
#include "startup/splash/splash_road.h"
#include <optional>
#include "startup/app_wiring.h"
#include "startup/notification_wiring.h"
#include "ui/tour/tour_contents.h"
#include "core/notifications/notification_start.h"
#include "support/fake_notifications.h"
#include "support/fake_splash_neighbours.h"
#include "startup/home_wiring.h"
#include "startup/config_wiring.h"
#include "startup/shell_wiring.h"
#include "startup/splash_wiring.h"
#include "startup/store_wiring.h"
#include "vpn/connect/hive_node.h"
#include "support/scripted_vpn_channel.h"
#include "ui/loading/loading_page.h"
#include "ui/menus/menu_pages.h"
#include "ui/root_app.h"
#include "core/config/config_dependents.h"
#include "ui/tab_bar/navigation_shell.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/dialogs/app_dialog_presenter.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "vpn/vpn_controller.h"
#include "ui/shell/dialogs/kit_vpn_presenter.h"
#include "vpn/vpn_wiring.h"
#include "support/fake_page_neighbours.h"
#include "support/screenshots.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/settings_page/routing_mode_page.h"
#include "ui/settings_page/settings_page.h"
#include "ui/settings_page/split_rules_editor.h"
#include "ui/store/store_model_services.h"
#include "vpn/simulated_host.h"


namespace mirrow::test {

// Answers each dialog from a script (the last answer repeats) and keeps what it was asked to show.
class ScriptedPresenter final : public app::DialogPresenter {
public:
    QList<app::DialogRequest> shown;
    QList<QVariant> answers{true};
    AsyncResult<QVariant> show(QWidget *, const app::DialogRequest &request) override
    {
        shown.append(request);
        const QVariant answer = answers.size() > 1 ? answers.takeFirst() : answers.first();
        AsyncResult<QVariant> result;
        result.resolve(answer);
        return result;
    }
    int count(const QString &title) const
    {
        return int(std::count_if(shown.begin(), shown.end(), [&](const auto &r) { return r.title == title; }));
    }
};

class FakeConnectivity final : public platform::Connectivity {
public:
    QList<platform::ConnectionKind> kinds{platform::ConnectionKind::Wifi};
    QList<platform::ConnectionKind> current() const override { return kinds; }
    int subscribe(Listener) override { return 1; }
    void unsubscribe(int) override {}
};

class SplashFlowTest : public SessionTest {
protected:
    void SetUp() override
    {
        // Every built-in host source points at a closed port: no run ever leaves this machine.
        const QString settingsPath = settingsDir.filePath(QStringLiteral("deployment.ini"));
        {
            QSettings settings(settingsPath, QSettings::IniFormat);
            settings.setValue("hosts/built_in", kDeadHost);
            settings.setValue("hosts/built_in_pages", QString(kDeadHost) + "/pages/none");
            settings.setValue("hosts/channel_seo", kDeadHost);
        }
        qputenv("MIRROW_SETTINGS", settingsPath.toUtf8());
        app::DeploymentSettings::reload();
        SessionTest::SetUp();
        fake::addDeviceEndpoints(service, devices);
        fake::addHostsEndpoints(service, hostsState);
        app::resetAppNavigation();
        platform::registry().provide<platform::DeepLinks>(deepLinks);
        platform::registry().provide<platform::Connectivity>(connectivity);
        runTask(app::initAnalyticsPlatform());
        app::ServiceLocator::instance().registerSingleton<app::AnalyticsService>(std::make_shared<app::AnalyticsService>());
        app::VpnController::overridePacketTunnelPresent(false);
        app::HostRegistry::instance().setLimits({std::chrono::milliseconds(1500), std::chrono::milliseconds(3000)});
    }

    void TearDown() override
    {
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::VpnController::overridePacketTunnelPresent(std::nullopt);
        app::resetAppNavigation();
        SessionTest::TearDown();
        qunsetenv("MIRROW_SETTINGS");
        app::DeploymentSettings::reload();
    }

    static constexpr const char *kDeadHost = "http://127.0.0.1:9";
    // The host-failed dialog's network checks, ten in all.
    static constexpr std::chrono::milliseconds kNetworkCheckInterval{10};

    // The composition root's connections before the root view, as the bootstrap makes them: the splash road
    // then reaches the app's own neighbours.
    void wireApp()
    {
        app::installConfigReaders(app::LocaleModel::instance(), api, app::uiConfigRefresh());
        app::installAppWiring();
        appWired = true;
        programPages = true;
    }
    // The road's and the reacquisition's neighbours: the fakes, but the app's own node lists and accesses (the
    // root view's stores, which connectRootStores attaches) and, once a test asks for them, its own
    // notifications; all the app's own once the test wired the app.
    app::SplashDependencies splashDependencies()
    {
        const app::SplashDependencies ui = app::uiSplashDependencies();
        if (appWired)
            return {ui.shell, ui.refreshes, ui.routing, ui.ads, ui.notifications, ui.config, kNetworkCheckInterval};
        app::SplashNotifications &notifications = appNotifications ? ui.notifications : splashNeighbours;
        return {splashNeighbours, ui.refreshes,    splashNeighbours,     splashNeighbours,
                notifications,    configRefresh(), kNetworkCheckInterval};
    }
    // The configuration the start refreshes: the program's once the test wired the app, else the fake pages'
    // (no dependents).
    app::ConfigRefresh &configRefresh() { return appWired ? app::uiConfigRefresh() : *pages.config; }

    void start()
    {
        road.emplace(splashDependencies());
        // The program's navigation with the test's dialogs, and the program's shell and identity switch (over
        // the pages' configuration): a whole start connects them as the program does.
        const app::IdentitySwitchDependencies identitySwitch =
            programPages ? app::uiIdentitySwitchDependencies() : pages.identitySwitchDependencies();
        root = std::make_unique<app::RootApp>(
            app::RootDependencies{rootSessionDependencies(), app::uiNodesDependencies(), testNavigation(),
                                  app::uiShellDependencies(), identitySwitch,
                                  withRoad(programPages ? app::uiPageDependencies() : pages.dependencies()),
                                  app::appStoreServices()});
        app::connectRootStores(*root);
        root->resize(420, 720);
        root->show();
    }
    // The pages with this test's splash road (its neighbours: splashDependencies()).
    app::PageDependencies withRoad(const app::PageDependencies &given)
    {
        return app::PageDependencies{given.home, given.plans,  given.regionAds, given.webViews,
                                     *road,      given.config, given.update};
    }
    // The program's navigation with the test's dialogs.
    app::NavigationDependencies testNavigation()
    {
        const app::NavigationDependencies program = app::uiNavigationDependencies();
        return app::NavigationDependencies{program.root,   *dialogs,         program.session, program.actions,
                                           program.config, program.appLinks, program.views,   program.events};
    }
    // A later start of the program: a new root view over the same stored data.
    void restart()
    {
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::resetAppNavigation();
        start();
    }
    // No network, and the one known host stops answering: the start ends in the host-failed dialog.
    void loseEveryHostWithoutNetwork()
    {
        connectivity->kinds = {platform::ConnectionKind::None};
        auto &hosts = app::HostRegistry::instance();
        const QString base = QString::fromStdString(service.baseUrl());
        service.stop();  // nothing answers any more
        hosts.setHostConfirmed(false);
        hosts.setKnownHosts({base});
    }
    bool reachedHome()
    {
        const bool reached = waitHome();
        if (!reached) {
            app::Router *router = root->router();
            auto *page = root->findChild<app::LoadingPage *>();
            ADD_FAILURE() << "initialized " << app::appInitialized().isSet() << " route "
                          << (router ? router->currentState().name.toStdString() : std::string("none")) << " step "
                          << (page ? page->state().step : -1) << " error "
                          << (page ? page->state().errorText.value_or("").toStdString() : std::string()) << " dialogs "
                          << presenter->shown.size();
        }
        return reached;
    }
    bool waitHome()
    {
        return spinUntil(
            [&] {
                app::Router *router = root->router();
                return app::appInitialized().isSet() && router && !router->currentState().name.isEmpty() &&
                       router->currentState().name != QLatin1String("init");
            },
            std::chrono::seconds(20));
    }
    int events(const char *name) const
    {
        return int(recordingAnalytics()->eventNames().count(QString::fromLatin1(name)));
    }
    // Saved for review; never compared.
    static void screenshot(QWidget *widget, const QString &name) { test::saveScreenshot(widget, name); }
    QString privacyTitle() const { return app::translate(QStringLiteral("privacy_policy_title")); }

    QTemporaryDir settingsDir;
    std::shared_ptr<fake::DeviceEndpointState> devices = std::make_shared<fake::DeviceEndpointState>();
    std::shared_ptr<fake::HostsEndpointState> hostsState = std::make_shared<fake::HostsEndpointState>();
    std::shared_ptr<FakeDeepLinks> deepLinks = std::make_shared<FakeDeepLinks>();
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    // The dialogs of the root view's navigation: this test's answers, or the kit's own for a test that meets
    // them as a user does.
    app::DialogPresenter *dialogs = presenter.get();
    FakeSplashNeighbours splashNeighbours;
    bool appWired = false;
    bool appNotifications = false;
    // What the root view's pages reach: these fakes, or with `programPages` the program's own, as the
    // program's start gives them.
    FakePageNeighbours pages;
    bool programPages = false;
    std::optional<app::SplashRoad> road;
    std::unique_ptr<app::RootApp> root;
};

}  // namespace mirrow::test
