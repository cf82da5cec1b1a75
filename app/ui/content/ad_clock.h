#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

#include "core/timing/countdown_clock.h"

namespace mirrow::app {

// A periodic tick that runs until the handle is dropped.
using AdTicker = TimerHandle;

// The time and the timers of the ad views: the steady clock and Qt timers in the program; a clock that
// tests move by hand. Its seconds countdowns run on it too.
class AdClock : public CountdownClock {
public:
    virtual std::chrono::milliseconds now() const = 0;
    qint64 nowMs() const final { return now().count(); }
    // Calls `tick` every `period` from now on, on the UI thread, until the ticker is dropped.
    virtual std::unique_ptr<AdTicker> every(std::chrono::milliseconds period, std::function<void()> tick) = 0;

    // The program's clock.
    static std::shared_ptr<AdClock> steady();
};

}  // namespace mirrow::app
