#include "second_countdown.h"

#include <algorithm>

namespace mirrow::app {
namespace {

constexpr qint64 kSecondMs = 1000;
// A precise timer may come this much before its moment; a wake that early still shows the new second.
constexpr qint64 kEarlyAllowanceMs = 20;

int exactSeconds(qint64 remainingMs, SecondCountdown::Reading reading)
{
    const qint64 left = std::max<qint64>(0, remainingMs);
    return int(reading == SecondCountdown::Reading::SecondsBegun ? (left + kSecondMs - 1) / kSecondMs : left / kSecondMs);
}

}  // namespace

SecondCountdown::SecondCountdown(QObject *parent) : QObject(parent), m_clock(defaultCountdownClock()) {}

void SecondCountdown::start(qint64 deadlineMs)
{
    ++m_runs;
    m_deadline = deadlineMs;
    // At the start the time left is exact: a countdown of ten minutes shows 10:00 for its first second.
    m_shown = exactSeconds(remainingMs(), m_reading);
    if (remainingMs() <= 0) {
        m_wake.reset();
        return;
    }
    scheduleNext();
}

void SecondCountdown::stop()
{
    ++m_runs;
    m_wake.reset();
}

void SecondCountdown::startSeconds(int seconds) { start(m_clock->nowMs() + qint64(std::max(0, seconds)) * kSecondMs); }

qint64 SecondCountdown::remainingMs() const { return std::max<qint64>(0, m_deadline - m_clock->nowMs()); }

int SecondCountdown::secondsFor(qint64 remainingMs, Reading reading)
{
    return exactSeconds(remainingMs - kEarlyAllowanceMs, reading);
}

void SecondCountdown::scheduleNext()
{
    // The next moment the reading drops by one, or the deadline once nothing is left to drop.
    qint64 next = m_deadline;
    if (m_shown > 0)
        next = m_reading == Reading::SecondsBegun ? m_deadline - qint64(m_shown - 1) * kSecondMs
                                                  : m_deadline - qint64(m_shown) * kSecondMs;
    // At most a second ahead: a wall clock set back or forward is noticed at the next second.
    const qint64 delay = std::clamp<qint64>(next - m_clock->nowMs(), 0, kSecondMs + kEarlyAllowanceMs);
    m_wake = m_clock->wakeAfter(delay, [this] { onWake(); });
}

void SecondCountdown::onWake()
{
    const qint64 left = remainingMs();
    const int seconds = secondsFor(left, m_reading);
    if (seconds < m_shown) {
        const int run = m_runs;
        m_shown = seconds;
        emit ticked(seconds);
        if (run != m_runs)
            return;
    }
    if (left <= kEarlyAllowanceMs) {
        m_wake.reset();
        emit finished();
        return;
    }
    scheduleNext();
}

}  // namespace mirrow::app
