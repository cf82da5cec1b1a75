#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace mirrow::host {

// Schedules the helper's time-outs on the main thread. Timers are never cancelled: each one ends on the
// answered mark of what it guards. Tests put a clock they advance by hand in its place.
class HelperClock {
public:
    virtual ~HelperClock() = default;
    // Runs `action` once after `delay` on `context`'s thread, unless `context` is gone by then.
    virtual void schedule(std::chrono::milliseconds delay, QObject *context, std::function<void()> action) = 0;

    // The clock of Qt's timers.
    static std::shared_ptr<HelperClock> system();
};

}  // namespace mirrow::host
