#include "config_schedule.h"

#include <QCoreApplication>
#include <QTimer>
#include <limits>

#include "api/api_client.h"
#include "config_fetch.h"
#include "config_refresh.h"
#include "config_values.h"
#include "core/guarded_scope.h"
#include "core/identity/app_identity.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "remote_config.h"

namespace mirrow::app {
namespace {

void refreshAtMostThisOld(std::chrono::minutes maxAge)
{
    auto refresh = [](std::chrono::minutes age) -> QCoro::Task<> {
        RefreshConfigOptions options;
        options.maxAge = age;
        // A failed timer refresh stays quiet; the next tick tries again once the interval has passed.
        co_await refreshConfig(options);
    };
    detach(refresh(maxAge));
}

}  // namespace

ConfigSchedule &ConfigSchedule::instance()
{
    thread_local ConfigSchedule schedule;
    return schedule;
}

ConfigSchedule::ConfigSchedule() = default;
ConfigSchedule::~ConfigSchedule() = default;

void ConfigSchedule::startConfigRefreshTimer()
{
    if (m_backgroundMode)
        return;
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(kConfigTickPeriod);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { tick(); });
    m_timer->start();
    ++m_timerStarts;
    // The timer outlives the event loop (it belongs to the context); stopped, it needs no dispatcher to go.
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_timer.get(), [timer = m_timer.get()] { timer->stop(); });
}

void ConfigSchedule::tick()
{
    const std::chrono::minutes maxAge(m_interval);
    if (m_tickAction)
        m_tickAction(maxAge);
    else
        refreshAtMostThisOld(maxAge);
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
    if (!minutes || *minutes < 1 || *minutes > std::numeric_limits<int>::max())
        return kDefaultConfigIntervalMinutes;
    return int(*minutes);
}

QDateTime nextConfigTime(const QDateTime &fetched, int intervalMinutes)
{
    return fetched.addSecs(qint64(intervalMinutes - 3) * 60);
}

QString nextConfigText(const QDateTime &time) { return time.toUTC().toString(Qt::ISODateWithMs); }

std::optional<QDateTime> parseNextConfig(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

QCoro::Task<> scheduleNextConfig()
{
    ConfigSchedule &schedule = ConfigSchedule::instance();
    const int interval = configIntervalFrom(RemoteConfig::instance().value(QStringLiteral("config_update_interval")));
    if (interval != schedule.configUpdateInterval()) {
        schedule.setConfigUpdateInterval(interval);
        schedule.startConfigRefreshTimer();
        // The platform's background scheduler would be told here; the desktop has none.
    }

    auto &locator = ServiceLocator::instance();
    std::shared_ptr<ApiClient> api = locator.isReady<ApiClient>() ? locator.get<ApiClient>() : nullptr;
    QDateTime fetched = QDateTime::currentDateTime();
    if (api) {
        fetched = api->marks().now();
        if (auto time = api->marks().fetchTime(AppIdentity::lang(), QString::fromLatin1(kConfigSection)))
            fetched = *time;
    }
    if (!locator.isReady<PreferencesStore>())
        co_return;
    auto preferences = locator.get<PreferencesStore>();
    co_await preferences->prefsSetString(QStringLiteral("nextConfig"), nextConfigText(nextConfigTime(fetched, interval)));
}

}  // namespace mirrow::app
