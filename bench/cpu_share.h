#pragma once

// The processor share of the whole process while the event loop runs for a while: what a screen at rest
// costs when only its timers run.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <ctime>

namespace mirrow::bench {

inline double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The calling thread's processor time in milliseconds: what the UI thread itself spent on a frame, which
// the machine's load does not stretch as it stretches the wall time.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs the event loop for `ms` and returns the process's processor time over the wall time, in percent.
inline double cpuPercentWhileRunning(int ms)
{
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (processCpuSeconds() - cpuBefore) / (double(wall.elapsed()) / 1000.0);
}

}  // namespace mirrow::bench
