// The home screen's connect road against the fake service and a host that answers at once: from the tap on
// the connect button to the word "connected", minus the status polls' own 500 ms waits, is the app's own
// work ("app_ms"; goal: at most 50). Then the screen stays idle with the ring at rest for three seconds and
// the process's CPU time over that span is reported as a share of one core ("idle_core_pct"; goal: under 1).
#include <benchmark/benchmark.h>

#include "home_stack.h"

using namespace mirrow;
using mirrow::bench::spin;

namespace {

constexpr double kPollWaitMs = 500;
// The glow eases for a few hundred milliseconds after a change; the idle span starts after it.
constexpr int kSettleMs = 1000;
constexpr int kIdleMs = 3000;

void BM_TapToConnected(benchmark::State &state)
{
    bench::Stack stack;
    bench::HomeScreen screen;
    if (!screen.error.isEmpty()) {
        state.SkipWithError(screen.error.toStdString().c_str());
        return;
    }
    double appMs = 0;
    int runs = 0;
    for (auto _ : state) {
        const int pollsBefore = stack.channel->count(QStringLiteral("get_status"));
        QElapsedTimer timer;
        timer.start();
        if (!screen.tapUntil("connected")) {
            state.SkipWithError("never connected");
            return;
        }
        const double total = double(timer.nsecsElapsed()) / 1e6;
        const int polls = stack.channel->count(QStringLiteral("get_status")) - pollsBefore;
        appMs += total - kPollWaitMs * std::max(0, polls - 1);
        ++runs;
        state.PauseTiming();
        screen.tapUntil("disconnected");
        state.ResumeTiming();
    }
    state.counters["app_ms"] = runs ? appMs / runs : 0;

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
BENCHMARK(BM_TapToConnected)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
