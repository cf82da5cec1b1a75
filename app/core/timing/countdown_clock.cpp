/*
 * Supplies countdowns with the time and with wake-ups. A clock is built around a function that
 * gives the time, and its wakes come from single-shot timers controlled by their handles; the
 * default lookup returns the replacement clock if one is set, else the shared wall clock. The
 * replacement is process-wide state without a lock, read anew on each lookup.
 */
#include "countdown_clock.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace mirrow::app {
namespace {

class PreciseWake final : public TimerHandle {
public:
    PreciseWake(qint64 delayMs, std::function<void()> wake) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(wake));
        // The interval is an int: a negative delay becomes 0, and one above 2,147,483,647 ms
        // (about 24.8 days) is cut to that.
        m_timer->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    }
    // The wake often drops its own handle: the timer goes once its signal has returned.
    ~PreciseWake() override
    {
        // The timer outlives its handle until the event loop deletes it, so it is stopped and
        // disconnected first to keep the wake from being called in between.
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }

private:
    QTimer *m_timer;
};

class ReadingClock final : public CountdownClock {
public:
    explicit ReadingClock(std::function<qint64()> now) : m_now(std::move(now)) {}
    qint64 nowMs() const override { return m_now(); }
    std::unique_ptr<TimerHandle> wakeAfter(qint64 delayMs, std::function<void()> wake) override
    {
        return preciseWake(delayMs, std::move(wake));
    }

private:
    std::function<qint64()> m_now;
};

std::shared_ptr<CountdownClock> &replacement()
{
    static std::shared_ptr<CountdownClock> clock;
    return clock;
}

}  // namespace

std::unique_ptr<TimerHandle> preciseWake(qint64 delayMs, std::function<void()> wake)
{
    return std::make_unique<PreciseWake>(delayMs, std::move(wake));
}

std::shared_ptr<CountdownClock> CountdownClock::wall()
{
    static const std::shared_ptr<CountdownClock> clock = reading([] { return QDateTime::currentMSecsSinceEpoch(); });
    return clock;
}

std::shared_ptr<CountdownClock> CountdownClock::reading(std::function<qint64()> now)
{
    return std::make_shared<ReadingClock>(std::move(now));
}

std::shared_ptr<CountdownClock> defaultCountdownClock() { return replacement() ? replacement() : CountdownClock::wall(); }

void setDefaultCountdownClock(std::shared_ptr<CountdownClock> clock) { replacement() = std::move(clock); }

}  // namespace mirrow::app
