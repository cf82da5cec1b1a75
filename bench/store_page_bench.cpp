// The store page with 50 plans in each list, offscreen, its plans and coupon answers from the fake service
// on 127.0.0.1.
//
// "PlansArriveToFrame": the page is up with empty lists when the plans reply arrives; the time from the store
// model's change to the page's painted frame (the cards of the list in view built, laid out and painted; the
// other tab's list builds when it is shown). "TabSwitchToFrame": the other tab's first frame.
// "DeviceStepToFrame": one step of the device count and the painted frame after it.
// "CouponCheck": a coupon typed in and checked until its answer shows; counter "ui_busy_max_ms" is the UI
// thread's longest stretch away from its event loop during the check, as a 1 ms timer sees it.
//
// Counter "frame_cpu_ms": the UI thread's processor time over the first two frames (aim: at most 12).
// Aims: each frame and the longest stretch within 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonObject>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "api/api_client.h"
#include "api/hosts/host_registry.h"
#include "api/session/user_model.h"
#include "catalogue_endpoints.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/prefs/preferences_store.h"
#include "core/router/store_providers.h"
#include "cpu_share.h"
#include "fake_service.h"
#include "platform/preferences.h"
#include "store/store_model.h"
#include "support/fake_hosts.h"
#include "support/fake_session_neighbours.h"
#include "ui/shell/shell_dependencies.h"
#include "ui/store/shop/plan_list.h"
#include "ui/store/shop/store_page.h"

using namespace mirrow::app;
namespace fake = mirrow::fake;

namespace {

constexpr int kPlansPerList = 50;

// Plans as the service lists them: every fifth discounted, every seventh with a ribbon, one to four devices,
// names in two languages.
fake::Json fiftyPlansEach()
{
    std::vector<fake::Json> prices;
    for (int i = 0; i < 2 * kPlansPerList; ++i) {
        const bool vip = i >= kPlansPerList;
        const int months = 1 + i % 12;
        const long long price = 999 + 500LL * months + 37 * i;
        std::string priceText = "{\"rmb\": " + std::to_string(price) + ", \"usd\": " + std::to_string(price / 7) +
                                ", \"time_display\": " + std::to_string(months * 43200);
        if (i % 5 == 0)
            priceText += ", \"rmb_display\": \"" + std::to_string(price + 1000) + "\", \"show_discount_rate\": \"true\"";
        if (i % 7 == 0)
            priceText += ", \"popular\": \"1\"";
        if (i % 9 == 0)
            priceText += ", \"show_unit_price\": \"true\"";
        priceText += "}";
        const std::string name = (vip ? "VIP " : "Plan ") + std::to_string(i);
        prices.push_back(fake::Json::object({
            {"id", fake::Json::number(100 + i)},
            {"pid", fake::Json::string(std::to_string(1000 + i))},
            {"type", fake::Json::string(vip ? "vip" : "regular")},
            {"name", fake::Json::string("{\"en\": \"" + name + "\", \"cn\": \"" + name + "\"}")},
            {"weight", fake::Json::number(i)},
            {"price", fake::Json::string(priceText)},
            {"time", fake::Json::number(months * 44640LL)},
            {"flow", fake::Json::number(i % 3 == 0 ? -1 : 107374182400LL)},
            {"link", fake::Json::number(1 + i % 4)},
        }));
    }
    return fake::Json::object({{"status", fake::Json::string("ok")}, {"prices", fake::Json::array(std::move(prices))}});
}

// The fake service, a client confirmed on it, and the store model a root view would provide.
struct StoreRig {
    StoreRig()
    {
        fake::addCatalogueEndpoints(service, catalogue);
        {
            std::lock_guard lock(catalogue->mutex);
            catalogue->answers["/api/v3/plan/get"].reply = fiftyPlansEach();
        }
        service.start();
        api = std::make_shared<ApiClient>();
        api->initFields();
        mirrow::test::pointHostsAt(service);
        RemoteConfig::Values values = RemoteConfig::instance().values();
        values.insert(QStringLiteral("enable_coupon"), QStringLiteral("true"));
        RemoteConfig::instance().replace(values);

        // A signed-in account: a coupon is checked only for one.
        users = std::make_unique<UserModel>(neighbours.dependencies(UserModelServices{
            api, std::make_shared<PreferencesStore>(std::make_shared<mirrow::platform::InMemoryPreferences>())}));
        const auto loaded = users->sessionLoaded();
        spinUntil([&] { return loaded.isDone(); });
        User user;
        user.data = QJsonObject{{"status", "ok"}, {"token", QJsonObject{{"id", 17}, {"token", "tok-bench"}}}};
        user.token = QStringLiteral("tok-bench");
        user.uid = QStringLiteral("1001");
        user.name = QStringLiteral("bench");
        user.type = QStringLiteral("regular");
        users->setSession(user);

        StoreModel::Services services;
        services.api = api;
        services.users = [this] { return users.get(); };
        services.language = [] { return QStringLiteral("en"); };
        store = std::make_unique<StoreModel>(services);
    }
    ~StoreRig()
    {
        store.reset();
        users.reset();
        api.reset();
        service.stop();
    }

    // Runs the event loop until `done` holds (or 5 s passed).
    static void spinUntil(const std::function<bool()> &done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    void load()
    {
        bool loaded = false;
        auto run = [](StoreModel *model, bool *flag) -> QCoro::Task<> {
            co_await model->loadPlans(QStringLiteral("buy"), QString(), {});
            *flag = true;
        };
        detach(run(store.get(), &loaded));
        spinUntil([&] { return loaded; });
    }

    fake::FakeService service;
    std::shared_ptr<fake::CatalogueEndpointState> catalogue = std::make_shared<fake::CatalogueEndpointState>();
    std::shared_ptr<ApiClient> api;
    mirrow::test::FakeSessionNeighbours neighbours;
    std::unique_ptr<UserModel> users;
    std::unique_ptr<StoreModel> store;
};

// The page's tour is nothing the benchmark measures.
struct NoTours final : TourRequests {
    void showProductTour(const QString &) override {}
};

// A window of the narrow size holding the providers and one store page.
struct PageHost {
    NoTours tours;
    // The page's configuration refresh starts no dependents.
    ConfigRefresh config{noConfigDependents()};

    explicit PageHost(StoreRig &rig)
    {
        auto *providers = new StoreProviders(&window);
        providers->provideExisting<StoreModel>(rig.store.get());
        providers->provideExisting<UserModel>(rig.users.get());
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new StorePage(StorePageArgs{}, tours, config, &window);
        layout->addWidget(page);
        window.resize(420, 760);
        window.show();
        QApplication::processEvents();
        frame = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    }
    void paint()
    {
        QApplication::processEvents();
        window.render(&frame);
    }
    QWidget window;
    StorePage *page = nullptr;
    QImage frame;
};

void PlansArriveToFrame(benchmark::State &state)
{
    StoreRig rig;
    double cpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer sinceArrival;
        double cpuAtArrival = 0;
        // Connected before the page's lists: it runs first when the reply lands, so the clock covers their work.
        QMetaObject::Connection stamp = QObject::connect(rig.store.get(), &Listenable::changed, [&] {
            if (!sinceArrival.isValid() && rig.store->regularPlans().size() == kPlansPerList) {
                sinceArrival.start();
                cpuAtArrival = mirrow::bench::threadCpuMs();
            }
        });
        rig.store->resetStoreModel();
        PageHost host(rig);
        rig.load();
        host.paint();
        const double ms = sinceArrival.isValid() ? double(sinceArrival.nsecsElapsed()) / 1e6 : 0.0;
        cpuMs += sinceArrival.isValid() ? mirrow::bench::threadCpuMs() - cpuAtArrival : 0.0;
        QObject::disconnect(stamp);
        if (host.page->planList(0)->shownPlans().size() != kPlansPerList || host.page->planList(0)->cards().isEmpty())
            state.SkipWithError("the list in view did not fill");
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["frame_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(PlansArriveToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void TabSwitchToFrame(benchmark::State &state)
{
    StoreRig rig;
    rig.load();
    double cpuMs = 0;
    for (auto _ : state) {
        PageHost host(rig);
        host.paint();
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = mirrow::bench::threadCpuMs();
        host.page->tabs()->setCurrentIndex(1);
        host.paint();
        cpuMs += mirrow::bench::threadCpuMs() - cpuStart;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (host.page->planList(1)->shownPlans().size() != kPlansPerList || host.page->planList(1)->cards().isEmpty())
            state.SkipWithError("the VIP list did not fill");
    }
    state.counters["frame_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(TabSwitchToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void DeviceStepToFrame(benchmark::State &state)
{
    StoreRig rig;
    rig.load();
    PageHost host(rig);
    // A one-device plan in reach of its extra devices.
    host.page->state()->selectStorePlan(rig.store->regularPlans().first());
    host.paint();
    int step = 1;
    for (auto _ : state) {
        host.page->state()->stepDevices(step);
        host.paint();
        if (!host.page->state()->canIncrease() || !host.page->state()->canDecrease())
            step = -step;
    }
}
BENCHMARK(DeviceStepToFrame)->Unit(benchmark::kMillisecond);

// The UI thread's longest stretch between two firings of a 1 ms timer.
class LongestStretch {
public:
    LongestStretch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

void CouponCheck(benchmark::State &state)
{
    StoreRig rig;
    rig.load();
    PageHost host(rig);
    host.page->state()->selectStorePlan(rig.store->regularPlans().first());
    host.paint();
    qint64 longest = 0;
    for (auto _ : state) {
        LongestStretch watch;
        StorePageState *page = host.page->state();
        page->setCouponText(QStringLiteral("SAVE4"));
        bool done = false;
        auto check = [](StorePageState *s, bool *flag) -> QCoro::Task<> {
            co_await s->validateStoreCoupon();
            *flag = true;
        };
        detach(check(page, &done));
        StoreRig::spinUntil([&] { return done; });
        host.paint();
        // The frame's own stretch counts once the loop runs again.
        QApplication::processEvents();
        longest = std::max(longest, watch.longestMs());
        if (!page->couponApplied())
            state.SkipWithError("the coupon was not applied");
        page->clearCoupon();
        host.paint();
    }
    state.counters["ui_busy_max_ms"] = double(longest);
}
BENCHMARK(CouponCheck)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
