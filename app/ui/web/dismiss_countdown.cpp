#include "dismiss_countdown.h"

#include <QEvent>
#include <algorithm>

namespace mirrow::app {
namespace {

constexpr qint64 kSecondMs = 1000;

}  // namespace

DismissCountdown::DismissCountdown(int seconds, std::shared_ptr<CountdownClock> clock, QWidget *watched)
    : QObject(watched), m_fullMs((qint64(std::max(0, seconds)) + 1) * kSecondMs), m_watched(watched)
{
    m_countdown.setClock(std::move(clock));
    connect(&m_countdown, &SecondCountdown::ticked, this, &DismissCountdown::changed);
    connect(&m_countdown, &SecondCountdown::finished, this, [this] {
        m_on = false;
        emit ended();
    });
    watched->installEventFilter(this);
}

void DismissCountdown::start()
{
    m_countdown.stop();
    m_on = true;
    m_leftMs = m_fullMs;
    resume();
}

void DismissCountdown::stop()
{
    m_countdown.stop();
    m_on = false;
}

std::optional<int> DismissCountdown::shown() const
{
    if (!m_on)
        return std::nullopt;
    // One second less than is left: the full count at the start, 0 through the last second.
    const qint64 seconds = m_countdown.running() ? m_countdown.secondsLeft() : (m_leftMs + kSecondMs - 1) / kSecondMs;
    return int(std::max<qint64>(0, seconds - 1));
}

bool DismissCountdown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched) {
        if (event->type() == QEvent::Show)
            resume();
        else if (event->type() == QEvent::Hide)
            pause();
    }
    return false;
}

void DismissCountdown::resume()
{
    if (m_on && !m_countdown.running() && m_watched && m_watched->isVisible())
        m_countdown.start(m_countdown.clock()->nowMs() + m_leftMs);
}

void DismissCountdown::pause()
{
    if (!m_countdown.running())
        return;
    // Kept within the second on show, so the count goes on from the value the user saw.
    m_leftMs = std::min(m_countdown.remainingMs(), qint64(m_countdown.secondsLeft()) * kSecondMs);
    m_countdown.stop();
}

}  // namespace mirrow::app
