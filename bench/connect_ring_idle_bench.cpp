// What the home screen's connect button costs the processor: shown for 2 s at rest ("disconnected",
// "connected") and while its ring turns ("connecting"), offscreen. Counter "cpu_percent": processor time of
// the process over wall time. At rest no animation or timer runs, so it stays near 0; a turning ring
// repaints on every animation tick.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "cpu_share.h"
#include "ui/home/views/connect_control.h"
#include "ui/shell/skin/skin.h"

namespace {

constexpr int kShownMs = 2000;

void shownFor(benchmark::State &state, const char *statusWord)
{
    mirrow::app::setCurrentSkin(mirrow::app::createSkin(QStringLiteral("mirrow")));
    for (auto _ : state) {
        mirrow::app::ConnectControl control;
        control.setPicturePath(std::nullopt);
        control.setState({QString::fromLatin1(statusWord), true, true});
        control.show();
        // Let the glow's easing end first: only the steady state is measured.
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();

        state.counters["cpu_percent"] = mirrow::bench::cpuPercentWhileRunning(kShownMs);
    }
    mirrow::app::setCurrentSkin(nullptr);
}

void BM_ConnectButtonAtRest(benchmark::State &state) { shownFor(state, "disconnected"); }
void BM_ConnectButtonConnected(benchmark::State &state) { shownFor(state, "connected"); }
void BM_ConnectButtonTurning(benchmark::State &state) { shownFor(state, "connecting"); }

BENCHMARK(BM_ConnectButtonAtRest)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectButtonConnected)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectButtonTurning)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
