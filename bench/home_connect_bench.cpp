// The home screen's connect road against the fake service and a host that answers at once: from the tap on
// the connect button to the word "connected", minus the status polls' own 500 ms waits, is the app's own
// work ("app_ms"; goal: at most 50). Then the screen stays idle with the ring at rest for three seconds and
// the process's CPU time over that span is reported as a share of one core ("idle_core_pct"; goal: under 1).
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>

#include "api/api_client.h"
#include "api/hosts/host_registry.h"
#include "api/session/user_model.h"
#include "catalogue_endpoints.h"
#include "core/i18n/locale_model.h"
#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/prefs/preferences_store.h"
#include "core/router/app_navigation.h"
#include "core/router/store_providers.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "fake_node_lists.h"
#include "fake_service.h"
#include <httplib.h>
#include "session_endpoints.h"
#include "support/fake_platform.h"
#include "support/scripted_vpn_channel.h"
#include "ui/home/home_hooks.h"
#include "ui/home/home_page.h"
#include "ui/home/home_page_state.h"
#include "ui/root_app.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/vpn_controller.h"
#include "vpn/vpn_wiring.h"

using namespace mirrow;

namespace {

constexpr double kPollWaitMs = 500;
// The glow eases for a few hundred milliseconds after a change; the idle span starts after it.
constexpr int kSettleMs = 1000;
constexpr int kIdleMs = 3000;

template <typename Condition>
bool spin(Condition done, int limitMs)
{
    QTimer wake;
    wake.start(5);
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
           usage.ru_stime.tv_usec / 1e3;
}

struct Stack {
    test::FakePlatform platform;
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
        const QString base = QString::fromStdString(service.baseUrl());
        auto &hosts = app::HostRegistry::instance();
        hosts.addKnownHost(base);
        hosts.setBaseUrl(base);
        hosts.recomputeApiMode();
        hosts.setHostConfirmed(true);
        auto &locator = app::ServiceLocator::instance();
        locator.registerSingleton<app::ApiClient>(api);
        locator.registerSingleton<app::SecureStore>(std::make_shared<app::SecureStore>(QStringLiteral("bench")));
        locator.registerSingleton<app::PreferencesStore>(std::make_shared<app::PreferencesStore>(platform.preferences));
        locator.registerSingleton<app::AnalyticsService>(std::make_shared<app::AnalyticsService>());
        app::VpnController::overridePacketTunnelPresent(false);
        app::VpnController::setInternetTestValues({}, false, false);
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
        locator.registerSingleton<app::VpnController>(std::make_shared<app::VpnController>(channel));
        // As the program: the chosen node and the session token reach the controller through its wiring.
        app::installVpnWiring();
        app::homeHooks().checkForUpdateAutomatically = []() -> QCoro::Task<> { co_return; };
        app::homeHooks().checkChannelSourceReset = []() -> QCoro::Task<> { co_return; };
    }
};

void BM_TapToConnected(benchmark::State &state)
{
    Stack stack;
    app::appInitialized().set();
    app::RootApp root;
    root.resize(420, 720);
    root.show();
    auto *nodes = root.stores()->read<app::NodesStore>();
    if (!spin([&] { return root.findChild<app::HomePage *>() && nodes->enabledNodes().contains(QStringLiteral("vip")); },
              10000)) {
        state.SkipWithError("the home screen or its node list never came");
        return;
    }
    auto *page = root.findChild<app::HomePage *>();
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
        state.SkipWithError("the node was not chosen");
        return;
    }
    auto *button = page->findChild<QAbstractButton *>(QStringLiteral("connectButton"));
    app::HomePageState &home = page->state();
    // Each tap comes a second after the last attempt ended, so the double-tap guard never drops one.
    const auto tap = [&] {
        const QDateTime end = home.lastAttemptEnd();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime at = (end.isValid() ? std::max(end, now) : now).addSecs(1);
        home.setClock([at] { return at; });
        QTest::mouseClick(button, Qt::LeftButton);
    };

    double appMs = 0;
    int runs = 0;
    for (auto _ : state) {
        const int pollsBefore = stack.channel->count(QStringLiteral("get_status"));
        QElapsedTimer timer;
        timer.start();
        tap();
        if (!spin([&] { return home.statusWord() == QLatin1String("connected") && !home.busy(); }, 20000)) {
            state.SkipWithError("never connected");
            return;
        }
        const double total = double(timer.nsecsElapsed()) / 1e6;
        const int polls = stack.channel->count(QStringLiteral("get_status")) - pollsBefore;
        appMs += total - kPollWaitMs * std::max(0, polls - 1);
        ++runs;
        state.PauseTiming();
        tap();
        spin([&] { return home.statusWord() == QLatin1String("disconnected") && !home.busy(); }, 20000);
        state.ResumeTiming();
    }
    state.counters["app_ms"] = runs ? appMs / runs : 0;

    // Idle: connected, the ring at rest, nothing moving. The glow's easing after the connection ends first, and
    // the wait is a plain event loop, so nothing of the benchmark's own wakes the process.
    tap();
    spin([&] { return home.statusWord() == QLatin1String("connected") && !home.busy(); }, 20000);
    const auto waitFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    waitFor(kSettleMs);
    const double cpuBefore = cpuMs();
    QElapsedTimer idle;
    idle.start();
    waitFor(kIdleMs);
    state.counters["idle_core_pct"] = 100.0 * (cpuMs() - cpuBefore) / double(idle.elapsed());
}
BENCHMARK(BM_TapToConnected)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
