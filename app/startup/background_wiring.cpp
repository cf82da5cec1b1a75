#include "background_wiring.h"

#include "config/config_refresh.h"
#include "config_wiring.h"
#include "core/notifications/notification_rules.h"
#include "core/notifications/notification_start.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"

namespace mirrow::app {
namespace {

// The notifications of the calling context, over its own services.
class ContextBackgroundNotifications final : public BackgroundNotifications {
public:
    QCoro::Task<> initNotifications() override { return app::initNotifications(); }
    QCoro::Task<> disableStoredNotification(QString id) override
    {
        return app::disableStoredNotification(ServiceLocator::instance().getIfReady<PreferencesStore>(), std::move(id));
    }
};

}  // namespace

QCoro::Task<> runBackgroundJobInThisContext(BackgroundFetchTask task)
{
    // The context's notifications are its own, and alone follow its configuration.
    useConfigDependents(backgroundConfigDependents());
    // Made in the job's thread and kept in this frame until the job has ended: nothing of it is the UI's.
    ContextBackgroundNotifications notifications;
    const BackgroundDependencies deps{notifications};
    // The scheduler's runs report their end through the thread, not through the task.
    std::function<void(const QString &)> finish;
    co_await backgroundFetchHeadlessTask(deps, std::move(task), std::move(finish));
}

}  // namespace mirrow::app
