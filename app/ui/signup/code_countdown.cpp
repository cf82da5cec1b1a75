#include "code_countdown.h"

namespace mirrow::app {

CodeCountdown::CodeCountdown(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(kTickInterval);
    connect(&m_timer, &QTimer::timeout, this, &CodeCountdown::tick);
}

void CodeCountdown::start(int seconds)
{
    m_seconds = std::max(seconds, 0);
    m_timer.stop();
    m_timer.start();
    emit changed();
}

void CodeCountdown::cancel()
{
    m_timer.stop();
    if (m_seconds == 0)
        return;
    m_seconds = 0;
    emit changed();
}

void CodeCountdown::tick()
{
    if (m_seconds > 0) {
        --m_seconds;
        emit changed();
        return;
    }
    m_timer.stop();
}

}  // namespace mirrow::app
