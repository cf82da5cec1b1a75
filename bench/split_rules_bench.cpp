// The routing mode page of a configurable split mode over a 420 x 720 window, offscreen, its mode holding
// 200 rules and 50 popular sites whose logos are still on their way. BM_RoutingModeFirstFrame: the page
// built and painted once; its time per iteration is the aim's figure (at most 16 ms, one frame).
// BM_RoutingModeIdle: the page once every logo has answered, left alone for 2 s; counter "cpu_percent" is
// the process's processor time over wall time, near 0 since nothing on the page runs a timer then.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/config/remote_config.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "cpu_share.h"
#include "support/fake_chosen_node.h"
#include "support/run_task.h"
#include "support/scripted_vpn_channel.h"
#include "ui/settings_page/routing_mode_page.h"
#include "ui/shell/shell_dependencies.h"
#include "ui/shell/skin/skin.h"
#include "vpn/vpn_controller.h"

namespace {

using namespace mirrow;
using namespace mirrow::app;

QJsonObject site(const QString &name)
{
    return {{"name", name}, {"aliasURL", QJsonArray{name}}, {"matchType", "contains"}};
}

// Holds every logo fetch until it is answered.
struct HeldLogos final : SiteLogos {
    QList<std::function<void(const QString &)>> pending;
    void fetchSiteLogo(const QString &, std::function<void(const QString &)> done) override { pending.append(std::move(done)); }
};

// A controller in split routing over stored rules, and the logo fetches it starts held until `answerAll`.
struct SplitPage {
    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>();
    std::shared_ptr<VpnController> controller;
    HeldLogos logos;

    SplitPage()
    {
        ServiceLocator::instance().reset();
        ServiceLocator::instance().registerSingleton<PreferencesStore>(preferences);
        VpnController::overridePacketTunnelPresent(false);
        QJsonArray rules;
        for (int i = 0; i < 200; ++i)
            rules.append(site(QStringLiteral("rule-%1.example").arg(i)));
        QJsonArray sites;
        for (int i = 0; i < 50; ++i)
            sites.append(site(QStringLiteral("site-%1.example").arg(i)));
        RemoteConfig::instance().setPopularSites(sites);
        test::runTask(preferences->prefsSetBool("globalMode", false));
        test::runTask(preferences->prefsSetString("splitModeFilter", "domain_included"));
        test::runTask(preferences->prefsSetString(
            "splitRouteRules",
            QString::fromUtf8(QJsonDocument(QJsonObject{{"split_proxy_domain_included", rules}}).toJson(QJsonDocument::Compact))));
        controller = std::make_shared<VpnController>(test::vpnDependencies(std::make_shared<test::ScriptedVpnChannel>()));
        controller->settings().setSplitFlagsFrom(QJsonObject{{"split_app", false}, {"split_domain", "dynamic"}});
        ServiceLocator::instance().registerSingleton<VpnController>(controller);
        setCurrentSkin(createSkin(QStringLiteral("mirrow")));
    }
    ~SplitPage()
    {
        setCurrentSkin(nullptr);
        ServiceLocator::instance().reset();
        VpnController::overridePacketTunnelPresent(std::nullopt);
    }
    void answerAll()
    {
        for (const auto &done : std::exchange(logos.pending, {}))
            done(QString());
    }
};

void BM_RoutingModeFirstFrame(benchmark::State &state)
{
    SplitPage fixture;
    for (auto _ : state) {
        auto *page = new RoutingModePage(fixture.controller, fixture.logos);
        page->resize(420, 720);
        page->show();
        page->repaint();
        state.PauseTiming();
        delete page;
        fixture.logos.pending.clear();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_RoutingModeIdle(benchmark::State &state)
{
    SplitPage fixture;
    RoutingModePage page(fixture.controller, fixture.logos);
    page.resize(420, 720);
    page.show();
    bench::cpuPercentWhileRunning(200);
    fixture.answerAll();
    for (auto _ : state) {
        bench::cpuPercentWhileRunning(300);
        state.counters["cpu_percent"] = bench::cpuPercentWhileRunning(2000);
    }
}

BENCHMARK(BM_RoutingModeFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoutingModeIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
