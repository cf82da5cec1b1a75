/*
 * Provides the real time source of the ads: elapsed time from one running timer, periodic ticks
 * from Qt timers and single wakes from preciseWake. Ticks last as long as the handle the caller
 * holds.
 */
#include "ad_clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace mirrow::app {
namespace {

class TimerTicker final : public AdTicker {
public:
    TimerTicker(std::chrono::milliseconds period, std::function<void()> tick) : m_timer(new QTimer)
    {
        m_timer->setInterval(period);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(tick));
        m_timer->start();
    }
    // A ticker is often dropped by its own tick: the timer goes once its signal has returned.
    ~TimerTicker() override
    {
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }

private:
    QTimer *m_timer;
};

class SteadyClock final : public AdClock {
public:
    // Readings count from this construction, so a single value means little; callers compare two
    // of them.
    SteadyClock() { m_elapsed.start(); }
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(m_elapsed.elapsed()); }
    std::unique_ptr<AdTicker> every(std::chrono::milliseconds period, std::function<void()> tick) override
    {
        return std::make_unique<TimerTicker>(period, std::move(tick));
    }
    std::unique_ptr<TimerHandle> wakeAfter(qint64 delayMs, std::function<void()> wake) override
    {
        return preciseWake(delayMs, std::move(wake));
    }

private:
    QElapsedTimer m_elapsed;
};

}  // namespace

std::shared_ptr<AdClock> AdClock::steady()
{
    // Created on the first call and shared from then on, so times taken by different ads can be
    // compared.
    static const std::shared_ptr<AdClock> clock = std::make_shared<SteadyClock>();
    return clock;
}

}  // namespace mirrow::app
