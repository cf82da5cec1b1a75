#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace mirrow::app {

inline constexpr int kDefaultConfigIntervalMinutes = 15;
inline constexpr std::chrono::milliseconds kConfigTickPeriod{60'000};

// How often the configuration is fetched again in this execution context: the interval the last
// configuration asked for, and the UI context's periodic timer whose ticks refresh once the last fetch for
// the current language is older than that interval. A background context sets `backgroundMode` and never
// runs the timer.
class ConfigSchedule {
public:
    using TickAction = std::function<void(std::chrono::minutes maxAge)>;

    static ConfigSchedule &instance();
    ConfigSchedule();
    ~ConfigSchedule();

    // Minutes; 0 until the first configuration sets it.
    int configUpdateInterval() const { return m_interval; }
    void setConfigUpdateInterval(int minutes) { m_interval = minutes; }
    bool backgroundMode() const { return m_backgroundMode; }
    void setBackgroundMode(bool background) { m_backgroundMode = background; }

    // (Re)starts the periodic timer, outside background mode only.
    void startConfigRefreshTimer();
    QTimer *refreshTimer() const { return m_timer.get(); }
    // How often the timer has been (re)started.
    int timerStarts() const { return m_timerStarts; }
    // What a tick runs: the configuration refresh at most `maxAge` old, which the layer that fetches the
    // configuration sets before it first starts the timer; nothing while unset.
    void setTickAction(TickAction action) { m_tickAction = std::move(action); }
    bool hasTickAction() const { return bool(m_tickAction); }
    void tick();

    // Stops the timer and forgets everything (tests).
    void reset();

private:
    int m_interval = 0;
    bool m_backgroundMode = false;
    std::unique_ptr<QTimer> m_timer;
    int m_timerStarts = 0;
    TickAction m_tickAction;
};

// The refresh interval a configuration text asks for: an integer of at least 1, else 15.
int configIntervalFrom(const std::optional<QString> &value);

// The time before which the background job does not refresh: the last fetch plus the interval less 3
// minutes, so the job refreshes a little before the UI would.
QDateTime nextConfigTime(const QDateTime &fetched, int intervalMinutes);
// The stored form of that time (UTC, ISO-8601 with milliseconds) and its reading.
QString nextConfigText(const QDateTime &time);
std::optional<QDateTime> parseNextConfig(const QString &text);

}  // namespace mirrow::app
