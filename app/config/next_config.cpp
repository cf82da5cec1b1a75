#include "next_config.h"

#include <QTimer>

#include "api/api_client.h"
#include "config_fetch.h"
#include "config_refresh.h"
#include "core/config/config_schedule.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/identity/app_identity.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"

namespace mirrow::app {
namespace {

// The background job reads "nextConfig" only to tell whether a refresh is due, and its schedule counts in
// minutes (the interval, the 3 minutes' lead). A start applies the cached configuration and then the one it
// fetches a moment later, each with its own "now": a time that moves later by less than this keeps the
// stored one, which at worst lets the job refresh that much sooner. An earlier time is always stored.
constexpr qint64 kNextConfigSlackMs = 60'000;

bool nextConfigMoved(const std::optional<QString> &stored, const QDateTime &next)
{
    const std::optional<QDateTime> held = stored ? parseNextConfig(*stored) : std::nullopt;
    if (!held)
        return true;
    const qint64 later = held->msecsTo(next);
    return later < 0 || later >= kNextConfigSlackMs;
}

// The tick action: a refresh of the context's configuration at most `maxAge` old.
ConfigSchedule::TickAction refreshAtMostThisOld(ConfigRefresh config)
{
    return [config](std::chrono::minutes maxAge) {
        auto refresh = [](ConfigRefresh context, std::chrono::minutes age) -> QCoro::Task<> {
            RefreshConfigOptions options;
            options.maxAge = age;
            // A failed timer refresh stays quiet; the next tick tries again once the interval has passed.
            co_await context.refresh(options);
        };
        detach(refresh(config, maxAge));
    };
}

}  // namespace

void startConfigRefreshAtStart(ConfigRefresh config)
{
    ConfigSchedule &schedule = ConfigSchedule::instance();
    if (schedule.backgroundMode() || (schedule.refreshTimer() && schedule.refreshTimer()->isActive()))
        return;
    if (!schedule.hasTickAction())
        schedule.setTickAction(refreshAtMostThisOld(config));
    if (schedule.configUpdateInterval() == 0)
        schedule.setConfigUpdateInterval(kDefaultConfigIntervalMinutes);
    schedule.startConfigRefreshTimer();
}

QCoro::Task<> scheduleNextConfig(ConfigRefresh config)
{
    ConfigSchedule &schedule = ConfigSchedule::instance();
    const int interval = configIntervalFrom(RemoteConfig::instance().value(QStringLiteral("config_update_interval")));
    if (interval != schedule.configUpdateInterval()) {
        schedule.setConfigUpdateInterval(interval);
        if (!schedule.hasTickAction())
            schedule.setTickAction(refreshAtMostThisOld(config));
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
    const QString key = QStringLiteral("nextConfig");
    const QDateTime next = nextConfigTime(fetched, interval);
    std::optional<QString> stored;
    try {
        stored = preferences->prefsGetString(key);
    } catch (const PreferenceKindError &) {
        // Another kind under the key is replaced, as any value that does not parse.
    }
    if (nextConfigMoved(stored, next))
        co_await preferences->prefsSetString(key, nextConfigText(next));
}

}  // namespace mirrow::app
