// The home screen's connect road against the fake service and a host that answers at once: from the tap on
// the connect button to the word "connected", minus the status polls' own 500 ms waits, is the app's own
// work: "app_ms" the median and "app_ms_p90" the 90th percentile of 20 runs (goal: at most 50), and
// "ui_cpu_ms_p90" the UI thread's own processor time over the road, which the machine's load does not
// stretch. Then the screen stays idle with the ring at rest for three seconds and
// the process's CPU time over that span is reported as a share of one core ("idle_core_pct"; goal: under 1).
// The hand-over: the running program's processor time for the link a second launch hands it,
// "mirrowvpn://open/home" with the home screen shown ("open_home_cpu_ms"; goal: at most 15) and
// "mirrowvpn://open/about" ("open_about_cpu_ms"; goal: at most 30): the UI thread's, the same span at rest
// taken off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/navigation/app_links.h"
#include "core/router/router.h"
#include "cpu_share.h"
#include "home_stack.h"
#include "ui/navigator_root_view.h"

using namespace mirrow;
using mirrow::bench::spin;

namespace {

constexpr double kPollWaitMs = 500;
// The glow eases for a few hundred milliseconds after a change; the idle span starts after it.
constexpr int kSettleMs = 1000;
constexpr int kIdleMs = 3000;

// The value below which `percent` per cent of the samples lie (the nearest rank); 0 for none.
double percentile(std::vector<double> samples, int percent)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t rank = (samples.size() * size_t(percent) + 99) / 100;
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

void BM_TapToConnected(benchmark::State &state)
{
    bench::Stack stack;
    bench::HomeScreen screen;
    if (!screen.error.isEmpty()) {
        state.SkipWithError(screen.error.toStdString().c_str());
        return;
    }
    std::vector<double> appMs;
    std::vector<double> uiCpuMs;
    for (auto _ : state) {
        const int pollsBefore = stack.channel->count(QStringLiteral("get_status"));
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = bench::threadCpuMs();
        if (!screen.tapUntil("connected")) {
            state.SkipWithError("never connected");
            return;
        }
        const double total = double(timer.nsecsElapsed()) / 1e6;
        uiCpuMs.push_back(bench::threadCpuMs() - cpuStart);
        const int polls = stack.channel->count(QStringLiteral("get_status")) - pollsBefore;
        appMs.push_back(total - kPollWaitMs * std::max(0, polls - 1));
        state.PauseTiming();
        screen.tapUntil("disconnected");
        state.ResumeTiming();
    }
    state.counters["app_ms"] = percentile(appMs, 50);
    state.counters["app_ms_p90"] = percentile(appMs, 90);
    state.counters["ui_cpu_ms_p90"] = percentile(uiCpuMs, 90);

    // Idle: connected, the ring at rest, nothing moving. The glow's easing after the connection ends first, and
    // the wait is a plain event loop, so nothing of the benchmark's own wakes the process.
    screen.tapUntil("connected");
    const auto waitFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    waitFor(kSettleMs);
    const double cpuBefore = bench::cpuMs();
    QElapsedTimer idle;
    idle.start();
    waitFor(kIdleMs);
    state.counters["idle_core_pct"] = 100.0 * (bench::cpuMs() - cpuBefore) / double(idle.elapsed());
}
BENCHMARK(BM_TapToConnected)->Iterations(20)->Unit(benchmark::kMillisecond);

// Long enough for what a link starts (a page's first frame, its pop-ups, its reads) to have run.
constexpr int kHandOverSpanMs = 300;

void BM_HandOver(benchmark::State &state)
{
    bench::Stack stack;
    bench::HomeScreen screen;
    if (!screen.error.isEmpty()) {
        state.SkipWithError(screen.error.toStdString().c_str());
        return;
    }
    app::Router *router = screen.root.router();
    // The UI thread's own time: the in-process fake service's threads would drown the figure.
    const auto threadCpuMs = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
               usage.ru_stime.tv_usec / 1e3;
    };
    const auto cpuOver = [&](const auto &work) {
        const double before = threadCpuMs();
        work();
        spin([] { return false; }, kHandOverSpanMs);
        return threadCpuMs() - before;
    };
    const auto showing = [&](const char *name) { return router->currentState().name == QLatin1String(name); };
    double homeMs = 0, aboutMs = 0, restMs = 0;
    int runs = 0, homesBuilt = 0;
    for (auto _ : state) {
        auto *home = screen.root.findChild<app::HomePage *>();
        homeMs += cpuOver(
            [] { app::handleAppLink(app::appRootView().navigation(), QUrl(QStringLiteral("mirrowvpn://open/home"))); });
        homesBuilt += screen.root.findChild<app::HomePage *>() != home;
        // At rest after the home link, as long as the spans: the return from the last about page is over.
        restMs += cpuOver([] {});
        aboutMs += cpuOver([&] {
            app::handleAppLink(app::appRootView().navigation(), QUrl(QStringLiteral("mirrowvpn://open/about")));
            spin([&] { return showing("about"); }, 5000);
        });
        if (!showing("about")) {
            state.SkipWithError("the about page never showed");
            return;
        }
        ++runs;
        state.PauseTiming();
        router->pop();
        spin([&] { return showing("home"); }, 5000);
        spin([] { return false; }, kHandOverSpanMs);
        state.ResumeTiming();
    }
    const double rest = runs ? restMs / runs : 0;
    state.counters["open_home_cpu_ms"] = runs ? homeMs / runs - rest : 0;
    state.counters["open_about_cpu_ms"] = runs ? aboutMs / runs - rest : 0;
    state.counters["rest_cpu_ms"] = rest;
    state.counters["homes_built"] = homesBuilt;
}
BENCHMARK(BM_HandOver)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
