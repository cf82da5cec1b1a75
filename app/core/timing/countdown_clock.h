#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

namespace mirrow::app {

// A timer asked of a clock: it runs until its handle is dropped.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
};

// The time the app's countdowns read and the wake-ups they ask for: the wall clock and precise Qt timers in
// the program; a clock that tests move by hand.
class CountdownClock {
public:
    virtual ~CountdownClock() = default;
    // Milliseconds: since the epoch on the wall clock; on another clock only differences mean anything.
    virtual qint64 nowMs() const = 0;
    // Calls `wake` once, `delayMs` from now (at once for 0 or less), on the UI thread, unless the handle
    // is dropped first. Dropping it from inside `wake` is safe.
    virtual std::unique_ptr<TimerHandle> wakeAfter(qint64 delayMs, std::function<void()> wake) = 0;

    // The wall clock.
    static std::shared_ptr<CountdownClock> wall();
    // `now` for the time, precise Qt timers for the wakes.
    static std::shared_ptr<CountdownClock> reading(std::function<qint64()> now);
};

// A wake on a precise single-shot Qt timer, for clocks that run on real time.
std::unique_ptr<TimerHandle> preciseWake(qint64 delayMs, std::function<void()> wake);

// The clock a countdown takes when it is given none: the wall clock, unless a test put its own in place.
std::shared_ptr<CountdownClock> defaultCountdownClock();
// Puts `clock` in the wall clock's place for the countdowns made from now on; none puts the wall clock back.
void setDefaultCountdownClock(std::shared_ptr<CountdownClock> clock);

}  // namespace mirrow::app
