#include "second_countdown.h"

#include <QDateTime>
#include <algorithm>

namespace mirrow::app {
namespace {

constexpr qint64 kSecondMs = 1000;
// A precise timer may come this much before its moment; a tick that early still shows the new second.
constexpr qint64 kEarlyAllowanceMs = 20;

}  // namespace

SecondCountdown::SecondCountdown(QObject *parent)
    : QObject(parent), m_now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SecondCountdown::onTimer);
}

void SecondCountdown::start(qint64 deadlineMs)
{
    m_deadline = deadlineMs;
    m_shown = secondsLeft();
    if (m_shown <= 0) {
        m_timer.stop();
        return;
    }
    scheduleNext();
}

void SecondCountdown::startSeconds(int seconds) { start(m_now() + qint64(std::max(0, seconds)) * kSecondMs); }

qint64 SecondCountdown::remainingMs() const { return std::max<qint64>(0, m_deadline - m_now()); }

int SecondCountdown::secondsFor(qint64 remainingMs)
{
    const qint64 counted = std::max<qint64>(0, remainingMs - kEarlyAllowanceMs);
    return int((counted + kSecondMs - 1) / kSecondMs);
}

int SecondCountdown::secondsLeft() const { return secondsFor(remainingMs()); }

void SecondCountdown::scheduleNext()
{
    // The next moment the reading drops by one: the deadline less the seconds that will then be left.
    const qint64 next = m_deadline - qint64(m_shown - 1) * kSecondMs;
    m_timer.start(int(std::clamp<qint64>(next - m_now(), 0, kSecondMs + kEarlyAllowanceMs)));
}

void SecondCountdown::onTimer()
{
    const int left = secondsLeft();
    if (left < m_shown) {
        m_shown = left;
        emit ticked(left);
    }
    if (m_shown <= 0) {
        emit finished();
        return;
    }
    scheduleNext();
}

}  // namespace mirrow::app
