/*
 * A repeating timer lowers the count and announces each new value; stop freezes the count, clear
 * drops it to zero.
 */
#include "code_countdown.h"

namespace mirrow::app {

CodeCountdown::CodeCountdown(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(kTick);
    connect(&m_timer, &QTimer::timeout, this, &CodeCountdown::tick);
}

void CodeCountdown::start()
{
    m_seconds = kStartSeconds;
    emit changed();
    m_timer.start();
}

void CodeCountdown::tick()
{
    if (m_seconds > 0) {
        --m_seconds;
        emit changed();
        return;
    }
    // Reached one tick after the count hits 0: from 60, the 61st tick stops the timer.
    m_timer.stop();
}

void CodeCountdown::stop() { m_timer.stop(); }

void CodeCountdown::clear()
{
    m_timer.stop();
    if (m_seconds == 0)
        return;
    m_seconds = 0;
    emit changed();
}

}  // namespace mirrow::app
