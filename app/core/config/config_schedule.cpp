/*
 * Decides when the configuration is due again. Each thread has its own ConfigSchedule, whose timer
 * calls tick, which hands the current interval to the stored action as a maximum age. The free
 * functions turn configuration text into that interval and compute, write and read the next time
 * for the background job.
 */
#include "config_schedule.h"

#include <QCoreApplication>
#include <QTimer>
#include <limits>

#include "config_values.h"
#include "core/deployment_settings.h"

namespace mirrow::app {

ConfigSchedule &ConfigSchedule::instance()
{
    thread_local ConfigSchedule schedule;
    return schedule;
}

// Defined here because the header only forward-declares QTimer, which the unique_ptr member needs
// complete to destroy.
ConfigSchedule::ConfigSchedule() = default;
ConfigSchedule::~ConfigSchedule() = default;

void ConfigSchedule::startConfigRefreshTimer()
{
    if (m_backgroundMode)
        return;
    // Assigning a new timer destroys the previous one along with its connections, so a restart
    // never leaves two ticking.
    m_timer = std::make_unique<QTimer>();
    // "config/tickPeriodMs" shortens the ticks for soak runs; each tick still refreshes only what is older
    // than the interval.
    m_timer->setInterval(DeploymentSettings::period(QStringLiteral("config/tickPeriodMs"), kConfigTickPeriod));
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { tick(); });
    m_timer->start();
    ++m_timerStarts;
    // The timer outlives the event loop (it belongs to the context); stopped, it needs no dispatcher to go.
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_timer.get(), [timer = m_timer.get()] { timer->stop(); });
}

void ConfigSchedule::tick()
{
    // Read on each tick, so a changed interval takes effect without restarting the timer.
    const std::chrono::minutes maxAge(m_interval);
    if (m_tickAction)
        m_tickAction(maxAge);
}

void ConfigSchedule::reset()
{
    m_timer.reset();
    m_interval = 0;
    m_backgroundMode = false;
    m_timerStarts = 0;
    m_tickAction = {};
}

int configIntervalFrom(const std::optional<QString> &value)
{
    const std::optional<qint64> minutes = configInteger(value);
    // "0", "abc" and "3000000000" all give 15; the upper bound keeps the cast to int from
    // overflowing.
    if (!minutes || *minutes < 1 || *minutes > std::numeric_limits<int>::max())
        return kDefaultConfigIntervalMinutes;
    return int(*minutes);
}

QDateTime nextConfigTime(const QDateTime &fetched, int intervalMinutes)
{
    // An interval of 15 gives 12 minutes after the fetch; one below 3 gives a time before the
    // fetch, so the job is not held back.
    return fetched.addSecs(qint64(intervalMinutes - 3) * 60);
}

QString nextConfigText(const QDateTime &time) { return time.toUTC().toString(Qt::ISODateWithMs); }

std::optional<QDateTime> parseNextConfig(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

}  // namespace mirrow::app
