#pragma once
// The home screen of a signed-in VIP user against the fake service and a host that answers at once, for the
// benchmarks that drive it: the app's services, the chosen node and a tap on the connect button.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>

#include "api/api_client.h"
#include "api/hosts/host_registry.h"
#include "api/session/user_model.h"
#include "api/tls/app_tls.h"
#include "catalogue_endpoints.h"
#include "core/analytics/analytics_service.h"
#include "core/deployment_settings.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/prefs/preferences_store.h"
#include "core/router/app_navigation.h"
#include "core/router/store_providers.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "fake_node_lists.h"
#include "fake_public_ip_services.h"
#include "fake_service.h"
#include "fake_stun_server.h"
#include "startup/session_wiring.h"
#include "support/fake_hosts.h"
#include "ui/shell/dialogs/kit_vpn_presenter.h"
#include <httplib.h>
#include "session_endpoints.h"
#include "startup/memory_release.h"
#include "support/fake_page_neighbours.h"
#include "support/fake_platform.h"
#include "support/fake_shell.h"
#include "support/scripted_vpn_channel.h"
#include "ui/home/home_page.h"
#include "ui/home/home_page_state.h"
#include "ui/root_app.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/vpn_controller.h"
#include "vpn/vpn_wiring.h"

namespace mirrow::bench {

// Runs an event loop until `done` holds; false when `limitMs` passed first. A real loop, as the program's:
// objects deleted later (pages, replies) go when their turn comes, which a bare processEvents() never does.
template <typename Condition>
bool spin(Condition done, int limitMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QElapsedTimer timer;
    timer.start();
    bool held = false;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || timer.elapsed() > limitMs)
            loop.quit();
    });
    check.start(5);
    loop.exec();
    return held;
}

inline double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
           usage.ru_stime.tv_usec / 1e3;
}

// The public address found on loopback: the fake's address services and STUN server, named by deployment
// settings of the benchmark's own and trusted, so nothing is asked of an outside host.
struct LoopbackPublicAddress {
    fake::FakePublicIpServices services;
    fake::FakeStunServer stun;
    QTemporaryDir folder;

    LoopbackPublicAddress()
    {
        services.start();
        stun.start();
        stun.setMappedAddress(fake::PublicIpAnswers().echoAnswer, 40000);
        const QString base = QString::fromStdString(services.baseUrl());
        const QString file = folder.filePath(QStringLiteral("deployment.ini"));
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(QStringLiteral("publicIp/echo_url"), base + QStringLiteral("/echo"));
            settings.setValue(QStringLiteral("publicIp/country_url"), base);
            settings.setValue(QStringLiteral("publicIp/summary_url"), base + QStringLiteral("/json"));
            settings.setValue(QStringLiteral("publicIp/stun_servers"), QStringLiteral("127.0.0.1:%1").arg(stun.port()));
        }
        qputenv("MIRROW_SETTINGS", file.toUtf8());
        app::DeploymentSettings::reload();
        for (const QSslCertificate &root : QSslCertificate::fromData(QByteArray::fromStdString(services.caPem())))
            app::AppTls::addTrustedRoot(root);
    }
};

// The app's services in the locator against the fake service and a scripted VPN channel that switches at once.
struct Stack {
    test::FakePlatform platform;
    LoopbackPublicAddress publicAddress;
    fake::FakeService service;
    std::shared_ptr<fake::SessionEndpointState> sessions = std::make_shared<fake::SessionEndpointState>();
    std::shared_ptr<fake::CatalogueEndpointState> catalogue = std::make_shared<fake::CatalogueEndpointState>();
    std::shared_ptr<test::ScriptedVpnChannel> channel = std::make_shared<test::ScriptedVpnChannel>();
    bool up = false;

    Stack()
    {
        fake::addSessionEndpoints(service, sessions);
        fake::addCatalogueEndpoints(service, catalogue);
        fake::answerNodeCatalogue(*catalogue, fake::homeNodes(), fake::homeRegionNames());
        service.server().set_keep_alive_max_count(1);
        service.start();
        // A manual country: the node list does not wait for a public address lookup that has no answer here.
        app::LocaleModel::instance().setCountryAutomatic(false);
        auto api = std::make_shared<app::ApiClient>();
        api->initFields();
        test::pointHostsAt(service);
        auto &locator = app::ServiceLocator::instance();
        locator.registerSingleton<app::ApiClient>(api);
        locator.registerSingleton<app::SecureStore>(std::make_shared<app::SecureStore>(QStringLiteral("bench")));
        locator.registerSingleton<app::PreferencesStore>(std::make_shared<app::PreferencesStore>(platform.preferences));
        locator.registerSingleton<app::AnalyticsService>(std::make_shared<app::AnalyticsService>());
        app::VpnController::overridePacketTunnelPresent(false);
        channel->answer("on", [this](const QVariantMap &) {
            up = true;
            return app::ChannelReply::success(QStringLiteral("0"));
        });
        channel->answer("off", [this](const QVariantMap &) {
            up = false;
            return app::ChannelReply::success();
        });
        channel->answer("get_status", [this](const QVariantMap &) { return app::ChannelReply::success(up); });
        for (const char *method : {"set_token", "set_hive", "set_force_routing", "set_rules", "set_cidr_rules", "print"})
            channel->answerValue(QString::fromLatin1(method), QVariant());
        // As the program's: the root view's node store chooses the node, the kit shows the repair.
        locator.registerSingleton<app::VpnController>(std::make_shared<app::VpnController>(
            app::VpnDependencies{channel, app::activeNodeChoice(), app::kitVpnPresenter()}));
        app::installVpnWiring();
    }
};


// The root view on the home screen with the node list in, a signed-in VIP user and the VIP node chosen.
struct HomeScreen {
    // The app counts as initialised before the root view is made, as the program's start has it.
    bool initialised = (app::appInitialized().set(), true);
    // The home screen reaches nothing beyond itself; its update check and channel reset complete at once.
    test::FakePageNeighbours pages;
    bool checksQuiet = (pages.startChecks = &pages, true);
    // The shell is quiet too: no tour, host reacquisition or logo fetch is part of what is measured.
    test::FakeShell shell;
    // As the program builds it: the session and the node store move the locator's controller.
    app::RootApp root{test::withShell(pages.rootDependencies(), shell.dependencies())};
    app::HomePage *page = nullptr;
    QAbstractButton *button = nullptr;
    QString error;

    HomeScreen()
    {
        root.resize(420, 720);
        // As the program's composition root has it.
        app::releaseFreedMemoryAfterNavigation(root.router());
        root.show();
        auto *nodes = root.stores()->read<app::NodesStore>();
        if (!spin([&] { return root.findChild<app::HomePage *>() && nodes->enabledNodes().contains(QStringLiteral("vip")); },
                  10000)) {
            error = QStringLiteral("the home screen or its node list never came");
            return;
        }
        page = root.findChild<app::HomePage *>();
        auto *users = root.stores()->read<app::UserModel>();
        app::User user;
        user.token = QStringLiteral("tok");
        user.uid = QStringLiteral("1001");
        user.name = QStringLiteral("bench");
        user.data = QJsonObject{{"status", "ok"}};
        user.type = QStringLiteral("vip");
        user.endTime = QDateTime::currentDateTime().addDays(30);
        users->setSession(user);
        // The user's choice, as the node page makes it: the VIP node of the service's list.
        const app::Node node = nodes->enabledNodes().value(QStringLiteral("vip")).value(QStringLiteral("jp_tokyo")).value(0);
        bool chosen = false;
        app::detach([](app::NodesStore *store, app::Node picked, bool *done) -> QCoro::Task<> {
            auto select = store->selectNode(QStringLiteral("vip"), QStringLiteral("jp_tokyo"), picked);
            *done = co_await select;
        }(nodes, node, &chosen));
        if (!spin([&] { return chosen; }, 10000)) {
            error = QStringLiteral("the node was not chosen");
            return;
        }
        button = page->findChild<QAbstractButton *>(QStringLiteral("connectButton"));
    }

    app::HomePageState &home() { return page->state(); }

    // Each tap comes a second after the last attempt ended, so the double-tap guard never drops one.
    void tap()
    {
        const QDateTime end = home().lastAttemptEnd();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime at = (end.isValid() ? std::max(end, now) : now).addSecs(1);
        home().setClock([at] { return at; });
        QTest::mouseClick(button, Qt::LeftButton);
    }

    bool settled(const char *word) { return home().statusWord() == QLatin1String(word) && !home().busy(); }
    bool tapUntil(const char *word)
    {
        tap();
        return spin([&] { return settled(word); }, 20000);
    }
};

}  // namespace mirrow::bench
