#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace mirrow::test {

// Drives the event loop until `condition` holds or `limit` passes; true when it held.
template <typename Condition>
bool spinUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    QElapsedTimer timer;
    timer.start();
    // The loop sleeps until an event comes instead of spinning; this one comes every few milliseconds, so
    // a condition that changes without an event of this thread is still seen soon.
    QTimer wake;
    wake.start(5);
    while (!condition()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs a task to completion on the event loop (tests only); raises what it raises.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto pending = runner();
    if (!spinUntil([&] { return done; }, limit))
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void runTask(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto wrapped = [](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    runTask<bool>(wrapped(std::move(task)), limit);
}

}  // namespace mirrow::test
