#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "core/timing/countdown_clock.h"

namespace mirrow::test {

// Time that moves only when the test moves it; the timers that fall due on the way fire in time order, each
// at its own moment.
class ManualTimers {
public:
    explicit ManualTimers(qint64 startMs = 0) : m_now(startMs) {}

    qint64 nowMs() const { return m_now; }
    // Fires `fire` `delayMs` from now, then every `periodMs` (0: once), until the handle is dropped.
    std::unique_ptr<app::TimerHandle> add(qint64 delayMs, qint64 periodMs, std::function<void()> fire)
    {
        const int id = m_nextId++;
        m_timers[id] = Timer{m_now + std::max<qint64>(0, delayMs), periodMs, std::move(fire)};
        return std::make_unique<Handle>(this, id);
    }
    // Moves the time on by `span`, firing every timer that falls inside it (a timer a firing adds too).
    void advance(std::chrono::milliseconds span)
    {
        const qint64 end = m_now + span.count();
        while (true) {
            auto next = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (it->second.due <= end && (next == m_timers.end() || it->second.due < next->second.due))
                    next = it;
            if (next == m_timers.end())
                break;
            m_now = next->second.due;
            const std::function<void()> fire = next->second.fire;  // the firing may drop its own handle
            if (next->second.period > 0)
                next->second.due += next->second.period;
            else
                m_timers.erase(next);
            fire();
        }
        m_now = end;
    }
    // Timers not yet dropped or spent.
    int running() const { return int(m_timers.size()); }

private:
    struct Timer {
        qint64 due;
        qint64 period;
        std::function<void()> fire;
    };
    struct Handle final : app::TimerHandle {
        Handle(ManualTimers *t, int i) : timers(t), id(i) {}
        ~Handle() override { timers->m_timers.erase(id); }
        ManualTimers *timers;
        int id;
    };
    qint64 m_now;
    int m_nextId = 0;
    std::map<int, Timer> m_timers;
};

// The wakes of a clock moved by hand, on top of the clock interface `Base`.
template <typename Base>
class ManualWakes : public Base {
public:
    explicit ManualWakes(qint64 startMs = 0) : m_timers(startMs) {}
    std::unique_ptr<app::TimerHandle> wakeAfter(qint64 delayMs, std::function<void()> wake) override
    {
        return m_timers.add(delayMs, 0, std::move(wake));
    }
    // Moves the clock on by `span`, firing every wake (and tick) that falls inside it.
    void advance(std::chrono::milliseconds span) { m_timers.advance(span); }
    int running() const { return m_timers.running(); }

protected:
    ManualTimers m_timers;
};

// A countdown clock the test moves: `nowMs` starts at `startMs` (milliseconds since the epoch when the test
// reads dates from it) and the wakes fire as it advances.
class ManualCountdownClock final : public ManualWakes<app::CountdownClock> {
public:
    using ManualWakes::ManualWakes;
    qint64 nowMs() const override { return m_timers.nowMs(); }
};

// Puts a manual clock in place of the wall clock for the countdowns made while it lives.
class DefaultCountdownClockScope {
public:
    explicit DefaultCountdownClockScope(std::shared_ptr<app::CountdownClock> clock) { app::setDefaultCountdownClock(std::move(clock)); }
    ~DefaultCountdownClockScope() { app::setDefaultCountdownClock(nullptr); }
    DefaultCountdownClockScope(const DefaultCountdownClockScope &) = delete;
    DefaultCountdownClockScope &operator=(const DefaultCountdownClockScope &) = delete;
};

}  // namespace mirrow::test
