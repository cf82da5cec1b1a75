#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace mirrow::app {

// The app's one way of counting down to a moment in whole seconds, for every countdown a user reads.
// It ticks on a precise timer aligned to the deadline's whole seconds (not on a period started whenever the
// page happened to start it), so every second shows once: 0:10:00, 0:09:59, 0:09:58, … A tick that comes a
// little early or late still shows the second it belongs to.
class SecondCountdown : public QObject {
    Q_OBJECT
public:
    // Milliseconds since the epoch; the wall clock unless a test sets another.
    using Clock = std::function<qint64()>;

    explicit SecondCountdown(QObject *parent = nullptr);

    void setClock(Clock clock) { m_now = std::move(clock); }
    // Counts down to `deadlineMs` (milliseconds since the epoch) from now; restarts a running countdown.
    void start(qint64 deadlineMs);
    // Counts `seconds` from now.
    void startSeconds(int seconds);
    void stop() { m_timer.stop(); }
    bool running() const { return m_timer.isActive(); }

    qint64 deadline() const { return m_deadline; }
    // What is left now, exact, never below 0.
    qint64 remainingMs() const;
    // The whole seconds a user reads now: the second that has begun, rounded up (10 minutes right at the
    // start, 0 only at the deadline).
    int secondsLeft() const;

    // The whole seconds `remainingMs` reads as, with the same allowance for a tick that comes early.
    static int secondsFor(qint64 remainingMs);

signals:
    // A whole second went by (also the last one: then `secondsLeft` is 0 and `finished` follows).
    void ticked(int secondsLeft);
    void finished();

private:
    void onTimer();
    void scheduleNext();

    Clock m_now;
    QTimer m_timer;
    qint64 m_deadline = 0;
    int m_shown = -1;
};

}  // namespace mirrow::app
