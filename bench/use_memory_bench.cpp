// Memory over use: the home screen of a signed-in user (as in home_connect_bench) through connect and
// disconnect cycles (--cycles=N, 1,000 unless given), then visits to each page the app builds, each pushed
// over the home screen, painted and popped again (--visits=N per page, 100 unless given; --pages=a,b for
// some pages only). One warm-up cycle and one visit of every page come first, the trusted roots the program
// reads after its first frame are read and the public address is found (its first HTTPS exchange): what a
// first use fills once (fonts, pictures, caches, the TLS context) is not growth. The fakes' records of the calls they took are cleared as the run goes. Each figure is read once
// the program has rested as long as it waits before giving freed memory back (as a user's program does
// between uses).
// Counters: resident memory at the start ("rss_start_mb"), after the cycles and after the visits, the slopes
// ("cycle_kb" per cycle, "visit_kb" per visit) and the growth in all ("rss_growth_mb"; aim: under 1); then
// the resident size once the allocator gave back its free pages ("rss_after_trim_mb") and the number of
// widgets alive at the start and at the end ("widgets_start", "widgets_after": pages that were never deleted)
// and the threads alive at the start, after the cycles and at the end; the QObjects alive at the start, after
// the cycles and at the end ("qobjects_start", "qobjects_after_cycles", "qobjects_after").
// The allocator's own count at each of those points: what the program holds ("heap_used_*_mb") and what it
// freed but the allocator keeps ("heap_free_*_mb"): growth in the first is held by the program, in the second
// it is the allocator's.
// --no-cleanup prints the figures and ends the program as soon as they are read, so a heap profiler's "leaked
// at exit" lists what the running program held; two runs with few and many cycles or visits show what grows with use.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <cstring>
#include <optional>
#include <string>

#include "allocator_arenas.h"
#include "api/tls/app_tls.h"
#include "core/router/router.h"
#include "home_stack.h"
#include "memory_figures.h"
#include "ui/routes.h"
#include "vpn/public_ip/public_ip_detector.h"

// Qt's table of hooks for tools that follow objects (as debuggers do); its third and fourth entries are
// called as each QObject is made and destroyed.
extern Q_CORE_EXPORT quintptr qtHookData[];

using namespace mirrow;
using mirrow::bench::spin;

namespace {

std::atomic<long> g_liveObjects{0};
bool g_noCleanup = false;

void countMadeObject(QObject *) { g_liveObjects.fetch_add(1, std::memory_order_relaxed); }
void countDestroyedObject(QObject *) { g_liveObjects.fetch_sub(1, std::memory_order_relaxed); }

void heapFigures(benchmark::State &state, const char *when)
{
    const struct mallinfo2 info = ::mallinfo2();
    state.counters[std::string("heap_used_") + when + "_mb"] = double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
    state.counters[std::string("heap_free_") + when + "_mb"] = double(info.fordblks) / (1024.0 * 1024.0);
}

void followObjects()
{
    constexpr int kAddObject = 3, kRemoveObject = 4;
    qtHookData[kAddObject] = reinterpret_cast<quintptr>(&countMadeObject);
    qtHookData[kRemoveObject] = reinterpret_cast<quintptr>(&countDestroyedObject);
}

int g_cycles = 1000;
int g_visits = 100;
QStringList g_pages;  // --pages=a,b: only these

// Pushes the page over the home screen, lets it paint, and pops it again; both from the event loop, as a
// tap would. A page that closes itself at once (a payment page without its order) counts as visited.
bool visit(app::Router &router, QWidget *home, const QString &name)
{
    std::optional<AsyncResult<QVariant>> closed;
    QTimer::singleShot(0, &router, [&router, &closed, name] { closed = router.pushNamed(name); });
    if (!spin([&] { return router.currentPage() != home || (closed && closed->isDone()); }, 5000))
        return false;
    if (router.currentPage() == home)
        return true;
    router.currentPage()->repaint();
    QTimer::singleShot(0, &router, [&router] { router.pop(); });
    return spin([&] { return router.currentPage() == home; }, 5000);
}

void BM_MemoryOverUse(benchmark::State &state)
{
    bench::Stack stack;
    bench::HomeScreen screen;
    if (!screen.error.isEmpty()) {
        state.SkipWithError(screen.error.toStdString().c_str());
        return;
    }
    app::Router *router = app::Router::of(screen.page);
    QWidget *home = router ? router->currentPage() : nullptr;
    if (!home) {
        state.SkipWithError("no router around the home screen");
        return;
    }
    const app::RootDependencies given = test::withShell(screen.pages.rootDependencies(), screen.shell.dependencies());
    QStringList pages = app::appPages(given).pages.keys();
    pages.removeAll(QStringLiteral("home"));
    pages.removeAll(QStringLiteral("init"));
    if (!g_pages.isEmpty())
        pages.removeIf([](const QString &name) { return !g_pages.contains(name); });
    // The fakes' own records of every call they took are no part of the program: they go after each cycle.
    const auto forgetFakeRecords = [&] {
        stack.service.clearCalls();
        stack.channel->calls.clear();
        stack.channel->arguments.clear();
        screen.shell.tours.clear();
        screen.shell.reacquisitions.clear();
        screen.pages.regionAdsShown.clear();
    };
    const auto cycle = [&] {
        const bool ended = screen.tapUntil("connected") && screen.tapUntil("disconnected");
        forgetFakeRecords();
        return ended;
    };
    QString failedPage;
    const auto visitAll = [&] {
        for (const QString &name : pages)
            if (!visit(*router, home, name)) {
                failedPage = name;
                return false;
            }
        forgetFakeRecords();
        return true;
    };
    const auto rest = [] { spin([] { return false; }, app::kReleaseDelayMs + 500); };
    double start = 0, afterCycles = 0, afterVisits = 0, trimmed = 0;
    for (auto _ : state) {
        if (!cycle() || !visitAll()) {
            state.SkipWithError(("the warm-up did not get through " + failedPage.toStdString()).c_str());
            return;
        }
        // The trusted roots the program reads after its first frame are in before the start figure.
        bool rootsRead = false;
        auto readRoots = [](bool *done) -> QCoro::Task<> {
            co_await app::AppTls::configurationWhenReady();
            *done = true;
        }(&rootsRead);
        spin([&] { return rootsRead; }, 30000);
        // So is the public address a disconnect looks up: its first HTTPS exchange builds the TLS context
        // with those roots once, which a product start has done before its home screen.
        const app::PublicIpDetector &address = app::ServiceLocator::instance().get<app::VpnController>()->publicAddress();
        spin([&] { return !address.publicIp().isEmpty() && !address.detectionPending(); }, 30000);
        rest();
        start = bench::residentMb();
        state.counters["widgets_start"] = QApplication::allWidgets().size();
        state.counters["threads_start"] = bench::threadCount();
        state.counters["qobjects_start"] = double(g_liveObjects.load());
        heapFigures(state, "start");
        for (int i = 0; i < g_cycles; ++i)
            if (!cycle()) {
                state.SkipWithError("a connect or disconnect did not end");
                return;
            }
        rest();
        afterCycles = bench::residentMb();
        state.counters["threads_after_cycles"] = bench::threadCount();
        state.counters["qobjects_after_cycles"] = double(g_liveObjects.load());
        heapFigures(state, "after_cycles");
        for (int i = 0; i < g_visits; ++i)
            if (!visitAll()) {
                state.SkipWithError(("a visit of " + failedPage.toStdString() + " did not end").c_str());
                return;
            }
        rest();
        afterVisits = bench::residentMb();
        state.counters["widgets_after"] = QApplication::allWidgets().size();
        state.counters["threads_after"] = bench::threadCount();
        state.counters["qobjects_after"] = double(g_liveObjects.load());
        heapFigures(state, "after");
        ::malloc_trim(0);
        trimmed = bench::residentMb();
    }
    state.counters["rss_start_mb"] = start;
    state.counters["rss_after_cycles_mb"] = afterCycles;
    state.counters["rss_after_visits_mb"] = afterVisits;
    state.counters["cycle_kb"] = (afterCycles - start) * 1024 / g_cycles;
    state.counters["visit_kb"] = (afterVisits - afterCycles) * 1024 / (g_visits * pages.size());
    state.counters["rss_growth_mb"] = afterVisits - start;
    state.counters["rss_after_trim_mb"] = trimmed;
    state.SetLabel(QStringLiteral("%1 pages: %2").arg(pages.size()).arg(pages.join(QLatin1Char(' '))).toStdString());
    if (g_noCleanup) {
        // Ends here, with the home screen and the services still alive: what they hold is what a heap
        // profiler lists as not freed. The figures go out first, as the library would print them.
        for (const auto &[name, counter] : state.counters)
            std::printf("%s=%g ", name.c_str(), double(counter));
        std::printf("\n");
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // The program's own allocator setting, before any thread starts.
    engine::limitAllocatorArenas();
    followObjects();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-cleanup") == 0) {
            g_noCleanup = true;
            std::memmove(argv + i, argv + i + 1, sizeof(char *) * (argc - i));
            --argc;
            --i;
            continue;
        }
        if (std::strncmp(argv[i], "--pages=", 8) == 0) {
            g_pages = QString::fromLocal8Bit(argv[i] + 8).split(QLatin1Char(','));
            std::memmove(argv + i, argv + i + 1, sizeof(char *) * (argc - i));
            --argc;
            --i;
            continue;
        }
        int *target = std::strncmp(argv[i], "--cycles=", 9) == 0   ? &g_cycles
                      : std::strncmp(argv[i], "--visits=", 9) == 0 ? &g_visits
                                                                   : nullptr;
        if (!target)
            continue;
        *target = std::max(1, std::atoi(argv[i] + 9));
        // Taken out, so the benchmark library sees only its own flags.
        std::memmove(argv + i, argv + i + 1, sizeof(char *) * (argc - i));
        --argc;
        --i;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_MemoryOverUse", BM_MemoryOverUse)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
