#pragma once

#include <QObject>
#include <memory>

#include "countdown_clock.h"

namespace mirrow::app {

// The app's one way of counting down to a moment in whole seconds, for every countdown a user reads.
// It wakes at the deadline's whole seconds (not on a period started whenever the page happened to start
// it), so every second shows once: 0:10:00, 0:09:59, 0:09:58, … A wake that comes a little early or late
// still shows the second it belongs to.
class SecondCountdown : public QObject {
    Q_OBJECT
public:
    // How the time left reads in whole seconds.
    enum class Reading {
        // The second that has begun, rounded up: 10 minutes right at the start, 0 only at the deadline.
        SecondsBegun,
        // The whole seconds left, the fraction dropped: 0 through the last second, then the deadline.
        WholeSeconds,
    };

    // On the default clock (`defaultCountdownClock`).
    explicit SecondCountdown(QObject *parent = nullptr);

    void setClock(std::shared_ptr<CountdownClock> clock) { m_clock = std::move(clock); }
    const std::shared_ptr<CountdownClock> &clock() const { return m_clock; }
    void setReading(Reading reading) { m_reading = reading; }

    // Counts down to `deadlineMs` on the clock from now; restarts a running countdown. A deadline already
    // reached counts nothing.
    void start(qint64 deadlineMs);
    // Counts `seconds` from now.
    void startSeconds(int seconds);
    void stop();
    bool running() const { return m_wake != nullptr; }

    qint64 deadline() const { return m_deadline; }
    // What is left now, exact, never below 0.
    qint64 remainingMs() const;
    // The seconds shown now: the reading at the start, then at each tick; it stays when stopped.
    int secondsLeft() const { return m_shown; }

    // The whole seconds `remainingMs` reads as at a tick, with an allowance for a wake that comes early.
    static int secondsFor(qint64 remainingMs, Reading reading = Reading::SecondsBegun);

signals:
    // A whole second went by; in the SecondsBegun reading also the last one, `finished` following at once.
    void ticked(int secondsLeft);
    // The deadline came.
    void finished();

private:
    void onWake();
    void scheduleNext();

    std::shared_ptr<CountdownClock> m_clock;
    std::unique_ptr<TimerHandle> m_wake;
    Reading m_reading = Reading::SecondsBegun;
    qint64 m_deadline = 0;
    int m_shown = 0;
    // Counts the starts and stops: a receiver of `ticked` may start or stop the countdown itself.
    int m_runs = 0;
};

}  // namespace mirrow::app
