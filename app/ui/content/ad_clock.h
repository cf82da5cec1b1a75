#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace mirrow::app {

// A periodic tick that runs until the handle is dropped.
class AdTicker {
public:
    virtual ~AdTicker() = default;
};

// The time and the periodic ticks of the ad views: the steady clock and Qt timers in the program; a clock
// that tests move by hand.
class AdClock {
public:
    virtual ~AdClock() = default;
    virtual std::chrono::milliseconds now() const = 0;
    // Calls `tick` every `period` from now on, on the UI thread, until the ticker is dropped.
    virtual std::unique_ptr<AdTicker> every(std::chrono::milliseconds period, std::function<void()> tick) = 0;

    // The program's clock.
    static std::shared_ptr<AdClock> steady();
};

}  // namespace mirrow::app
