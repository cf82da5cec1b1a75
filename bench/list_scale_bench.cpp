// The lists of service data with 10,000 items each, offscreen, in a window of the program's narrow size under
// the skin's theme, as the root view shows a page. For each list one run prints:
//   first_frame_ms      handing the items to the list (or opening its page) until its first frame is painted,
//                       and first_frame_cpu_ms the UI thread's processor time over it;
//   ui_stretch_max_ms   the longest single stretch of UI-thread work in that first frame and in scrolling to the
//                       end a screen at a time, each step with its painted frame, the event loop turning a few
//                       times between steps (ui_stretch_cpu_max_ms: the most processor time one of them took);
//   ui_stretch_median_ms the median of the steps: a scroll step's usual cost;
//   ui_turn_max_ms      the longest of the event loop's turns between two steps (the rows a pooled list makes
//                       around its view a few at a time), which ui_stretch_max_ms counts too;
//   bytes_per_item      heap in use after the list was shown and scrolled to its end, less the heap before the
//                       page was made, per item (the page's own copy of the items counts; the reply does not).
// Aims: first frame and every stretch within 16 ms, at most 2 KB an item.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "api/account/points_records.h"
#include "api/api_client.h"
#include "api/hosts/host_registry.h"
#include "api/messages/in_app_messages.h"
#include "api/session/user_model.h"
#include "catalogue_endpoints.h"
#include "core/guarded_scope.h"
#include "core/prefs/preferences_store.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
#include "cpu_share.h"
#include "fake_node_lists.h"
#include "fake_service.h"
#include "platform/preferences.h"
#include "store/store_model.h"
#include "support/fake_hosts.h"
#include "support/fake_node_tunnel.h"
#include "support/fake_session_neighbours.h"
#include "ui/messages/in_app_messages_page.h"
#include "ui/nodes/node_list.h"
#include "ui/nodes/node_list_model.h"
#include "ui/nodes/node_list_rows.h"
#include "ui/referral/points_history_page.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/pooled_rows_view.h"
#include "ui/store/shop/plan_list.h"
#include "vpn/nodes/nodes_store.h"

using namespace mirrow::app;
namespace fake = mirrow::fake;

namespace {

constexpr int kItems = 10'000;
constexpr QSize kWindow(420, 760);

double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

void spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30'000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The clock of one run: each timed step is one stretch of UI work with its frame.
struct Stretches {
    template <typename Step>
    double time(Step &&step)
    {
        const double ms = stretch(step);
        if (int(steps.size()) == firstIndex)
            firstCpu = lastCpu;
        steps.push_back(ms);
        return ms;
    }
    // A turn of the event loop between steps, as the program has while the user reads or between two wheel
    // events: what a list puts off until then counts among the stretches, not among the steps.
    template <typename Turn>
    void turn(Turn &&work)
    {
        longestTurn = std::max(longestTurn, stretch(work));
    }
    // Runs `work` as one stretch of UI work: its wall time, its processor time in lastCpu, both kept if longest.
    template <typename Work>
    double stretch(Work &&work)
    {
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = mirrow::bench::threadCpuMs();
        work();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        lastCpu = mirrow::bench::threadCpuMs() - cpuStart;
        longest = std::max(longest, ms);
        longestCpu = std::max(longestCpu, lastCpu);
        return ms;
    }
    double median() const
    {
        std::vector<double> sorted = steps;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    double longest = 0;
    double longestCpu = 0;
    double longestTurn = 0;
    double lastCpu = 0;
    // The processor time of the first frame (the step at `firstIndex`).
    double firstCpu = 0;
    int firstIndex = 0;
    std::vector<double> steps;
};

// The picture the frames are painted into, as a shown window's backing store: made and written once before
// anything is timed, so that no frame pays for its pages.
QImage &frameImage()
{
    static QImage frame = [] {
        QImage image(kWindow, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }();
    return frame;
}

void paint(QWidget *widget)
{
    QImage &frame = frameImage();
    QApplication::processEvents();
    // What the running program's event loop does between frames: rows that left the view are deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPainter painter(&frame);
    widget->render(&painter);
}

// Turns of the event loop after each step: enough for a pooled list to fill the screens around its view.
constexpr int kTurnsBetweenSteps = 8;

// Scrolls `bar` to its end a page at a time, each step and its frame timed, then each of the event loop's
// turns before the next step.
void scrollToEnd(Stretches &clock, QScrollBar *bar, QWidget *shown)
{
    while (bar->value() < bar->maximum()) {
        clock.time([&] {
            bar->setValue(bar->value() + std::max(1, bar->pageStep()));
            paint(shown);
        });
        for (int turn = 0; turn < kTurnsBetweenSteps; ++turn)
            clock.turn([] {
                QApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            });
    }
}

void report(benchmark::State &state, double firstFrame, const Stretches &clock, double heapBefore)
{
    state.counters["first_frame_ms"] = firstFrame;
    state.counters["first_frame_cpu_ms"] = clock.firstCpu;
    state.counters["ui_stretch_max_ms"] = clock.longest;
    state.counters["ui_stretch_cpu_max_ms"] = clock.longestCpu;
    state.counters["ui_stretch_median_ms"] = clock.median();
    state.counters["ui_turn_max_ms"] = clock.longestTurn;
    state.counters["bytes_per_item"] = (heapBytes() - heapBefore) / kItems;
}

// A signed-in account over in-memory preferences, and the window that provides it to a page.
struct Account {
    explicit Account(QSet<QString> roles = {})
    {
        users = std::make_unique<UserModel>(neighbours.dependencies(UserModelServices{
            api, std::make_shared<PreferencesStore>(std::make_shared<mirrow::platform::InMemoryPreferences>())}));
        const auto loaded = users->sessionLoaded();
        spinUntil([&] { return loaded.isDone(); });
        User user;
        user.data = QJsonObject{{"status", "ok"}};
        user.token = QStringLiteral("tok-bench");
        user.uid = QStringLiteral("1001");
        user.name = QStringLiteral("bench");
        user.type = QStringLiteral("regular");
        user.init = QDateTime(QDate(2024, 1, 1), QTime(9, 0));
        user.roles = roles;
        users->setSession(user);
    }
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>();
    mirrow::test::FakeSessionNeighbours neighbours;
    std::unique_ptr<UserModel> users;
};

struct Host {
    explicit Host(const std::function<void(StoreProviders *)> &provide = {})
    {
        // The root view's theme: its style sheet styles every widget of a page.
        applyTheme(&window);
        auto *providers = new StoreProviders(&window);
        if (provide)
            provide(providers);
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(kWindow);
        window.show();
        QApplication::processEvents();
        frameImage();
    }
    QWidget window;
    QVBoxLayout *layout = nullptr;
};

void Messages(benchmark::State &state)
{
    Account account;
    QList<QJsonObject> messages;
    const QDateTime newest(QDate(2024, 7, 2), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < kItems; ++i)
        messages.append(QJsonObject{
            {"id", i + 1},
            {"title", QStringLiteral("Maintenance window %1").arg(i)},
            {"message", QStringLiteral("Nodes in region %1 restart tonight at 02:00; connections move to the "
                                       "nearest region for about ten minutes.")
                            .arg(i % 40)},
            {"date", newest.addSecs(-60LL * i).toString(Qt::ISODateWithMs)}});
    for (auto _ : state) {
        Stretches clock;
        clock.firstIndex = 1;
        clock.time([&] { storeInAppMessages(*account.users, messages, QStringLiteral("en")); });
        Host host([&](StoreProviders *providers) { providers->provideExisting<UserModel>(account.users.get()); });
        const double before = heapBytes();
        InAppMessagesPage *page = nullptr;
        const double first = clock.time([&] {
            page = new InAppMessagesPage;
            host.layout->addWidget(page);
            paint(&host.window);
        });
        if (page->list()->count() != kItems)
            state.SkipWithError("the list did not fill");
        scrollToEnd(clock, page->list()->verticalScrollBar(), &host.window);
        report(state, first, clock, before);
    }
}
BENCHMARK(Messages)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Ten thousand plans as the service lists them, from the fake service on 127.0.0.1.
fake::Json tenThousandPlans()
{
    std::vector<fake::Json> prices;
    for (int i = 0; i < kItems; ++i) {
        const int months = 1 + i % 12;
        const long long price = 999 + 500LL * months + 37 * i;
        std::string priceText = "{\"rmb\": " + std::to_string(price) + ", \"usd\": " + std::to_string(price / 7) +
                                ", \"time_display\": " + std::to_string(months * 43200);
        if (i % 5 == 0)
            priceText += ", \"rmb_display\": \"" + std::to_string(price + 1000) + "\", \"show_discount_rate\": \"true\"";
        priceText += "}";
        const std::string name = "Plan " + std::to_string(i);
        prices.push_back(fake::Json::object({
            {"id", fake::Json::number(100 + i)},
            {"pid", fake::Json::string(std::to_string(100000 + i))},
            {"type", fake::Json::string("regular")},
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

void Plans(benchmark::State &state)
{
    fake::FakeService service;
    auto catalogue = std::make_shared<fake::CatalogueEndpointState>();
    fake::addCatalogueEndpoints(service, catalogue);
    {
        std::lock_guard lock(catalogue->mutex);
        catalogue->answers["/api/v3/plan/get"].reply = tenThousandPlans();
    }
    service.start();
    Account account;
    account.api->initFields();
    mirrow::test::pointHostsAt(service);
    StoreModel::Services services;
    services.api = account.api;
    services.users = [&] { return account.users.get(); };
    services.language = [] { return QStringLiteral("en"); };
    StoreModel store(services);
    bool loaded = false;
    auto load = [](StoreModel *model, bool *flag) -> QCoro::Task<> {
        co_await model->loadPlans(QStringLiteral("buy"), QString(), {});
        *flag = true;
    };
    detach(load(&store, &loaded));
    spinUntil([&] { return loaded; });
    if (store.regularPlans().size() != kItems)
        state.SkipWithError("the plans did not load");
    for (auto _ : state) {
        Host host;
        Stretches clock;
        const double before = heapBytes();
        PlanList *list = nullptr;
        const double first = clock.time([&] {
            list = new PlanList(&store, account.users.get(), PlanListInputs{.planType = QStringLiteral("regular")});
            host.layout->addWidget(list);
            paint(&host.window);
        });
        if (list->view()->count() != kItems)
            state.SkipWithError("the list did not fill");
        scrollToEnd(clock, list->view()->verticalScrollBar(), &host.window);
        report(state, first, clock, before);
    }
    service.stop();
}
BENCHMARK(Plans)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void PointsHistory(benchmark::State &state)
{
    // The page fetches the history as it opens; the fake service answers with an empty one.
    fake::FakeService service;
    service.addEndpoint({"/api/v3/user/points_history", "/api/app/user/points_history", true, true,
                         [](const fake::FakeCall &) {
                             return fake::FakeReply{
                                 200, fake::Json::object({{"data", fake::Json::object(
                                                                       {{"status", fake::Json::string("ok")},
                                                                        {"points_histories", fake::Json::array({})}})}})};
                         }});
    service.start();
    Account account;
    account.api->initFields();
    mirrow::test::pointHostsAt(service);
    static const char *const kTypes[] = {"referral", "referee_buy", "redeem", "redeem_sc", "redeem_usdt", "adjustment"};
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    QList<QJsonObject> items;
    for (int i = 0; i < kItems; ++i)
        items.append(normalisePointsHistoryItem(
            QJsonObject{{"type", QString::fromLatin1(kTypes[i % 6])},
                        {"points", (i % 3 ? 50 : -70)},
                        {"created", start.addSecs(qint64(i) * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                        {"desc", QStringLiteral("Plan %1").arg(i % 12)},
                        {"status", i % 2 ? "enable" : "used"}}));
    sortPointsHistory(items);
    for (auto _ : state) {
        account.users->setPointsHistory({});
        Host host([&](StoreProviders *providers) { providers->provideExisting<UserModel>(account.users.get()); });
        auto *page = new PointsHistoryPage;
        host.layout->addWidget(page);
        paint(&host.window);
        spinUntil([&] { return !account.api->marks().isInFlight(QStringLiteral("share_history")); });
        paint(&host.window);
        Stretches clock;
        const double before = heapBytes();
        // What the page's fetch does when the service answers: the account store takes the list and tells
        // its listeners.
        const double first = clock.time([&] {
            account.users->setPointsHistory(items);
            account.users->notifyListeners();
            paint(&host.window);
        });
        if (page->model()->rowCount() != kItems)
            state.SkipWithError("the history did not fill");
        scrollToEnd(clock, page->table()->verticalScrollBar(), &host.window);
        report(state, first, clock, before);
    }
    service.stop();
}
BENCHMARK(PointsHistory)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// An admin's node list of one type with 10,000 nodes in 100 regions of 25 countries, from the fake service.
fake::Json tenThousandNodes()
{
    std::vector<fake::Json> nodes;
    for (int i = 0; i < kItems; ++i) {
        const std::string region = "c" + std::to_string(i % 25) + "_r" + std::to_string((i / 25) % 4);
        nodes.push_back(fake::fakeNode(std::to_string(i), "regular", region, "127.0.0.1", 9,
                                       {{"isp", fake::Json::string("acme, beta")}}));
    }
    return fake::Json::array(std::move(nodes));
}

// Opens every closed group in view order with a tap, each tap and its frame one step, until every row shows.
void openEveryGroup(Stretches &clock, NodeList *list, QWidget *shown, const QModelIndex &parent = {})
{
    NodeListModel *model = list->model();
    for (int i = 0; i < model->rowCount(parent); ++i) {
        const QModelIndex index = model->index(i, 0, parent);
        const NodeListRow *row = model->rowAt(index);
        if (!row || !row->isGroup())
            continue;
        if (!list->view()->isExpanded(index))
            clock.time([&] {
                list->activate(index);
                paint(shown);
            });
        openEveryGroup(clock, list, shown, index);
    }
}

void Nodes(benchmark::State &state)
{
    fake::FakeService service;
    auto catalogue = std::make_shared<fake::CatalogueEndpointState>();
    fake::addCatalogueEndpoints(service, catalogue);
    fake::answerNodeCatalogue(*catalogue, tenThousandNodes(), fake::Json::object());
    service.start();
    Account account({QStringLiteral("admin")});
    account.api->initFields();
    mirrow::test::pointHostsAt(service);
    ServiceLocator::instance().replaceSingleton<ApiClient>(account.api);
    mirrow::test::FakeNodeTunnel tunnel;
    NodesStore store(tunnel.dependencies());
    store.setUserModel(account.users.get());
    bool loaded = false;
    auto load = [](NodesStore *nodes, bool *flag) -> QCoro::Task<> {
        co_await nodes->refreshNodes(true);
        *flag = true;
    };
    detach(load(&store, &loaded));
    spinUntil([&] { return loaded; });
    // The region names and weights the refresh asks for next are answered before the tab opens.
    QElapsedTimer settle;
    settle.start();
    spinUntil([&] { return settle.elapsed() > 500; });
    int nodes = 0;
    for (const QList<Node> &region : store.enabledNodes().value(QStringLiteral("regular")))
        nodes += int(region.size());
    if (nodes != kItems)
        state.SkipWithError("the nodes did not load");
    for (auto _ : state) {
        Host host;
        Stretches clock;
        const double before = heapBytes();
        NodeList *list = nullptr;
        // The tab opened over the lists, as the nodes page makes it.
        const double first = clock.time([&] {
            list = new NodeList(QStringLiteral("regular"), &store, account.users.get());
            host.layout->addWidget(list);
            paint(&host.window);
        });
        openEveryGroup(clock, list, &host.window);
        scrollToEnd(clock, list->view()->verticalScrollBar(), &host.window);
        report(state, first, clock, before);
    }
    service.stop();
}
BENCHMARK(Nodes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
