#include "background_wiring.h"

#include "bootstrap.h"

#include "config/config_refresh.h"
#include "config_wiring.h"
#include "core/navigation/root_view.h"
#include "core/notifications/notification_rules.h"
#include "core/notifications/notification_start.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "session_wiring.h"

namespace mirrow::app {
namespace {

// The notifications of the calling context, over its own services.
class ContextBackgroundNotifications final : public BackgroundNotifications {
public:
    // A background job shows no screen: its taps have none to open on.
    QCoro::Task<> initNotifications() override { return app::initNotifications(noRootView()); }
    QCoro::Task<> disableStoredNotification(QString id) override
    {
        return app::disableStoredNotification(ServiceLocator::instance().getIfReady<PreferencesStore>(), std::move(id));
    }
};

// The job's own core services (whose client refreshes the job's configuration) and session neighbours.
class OwnBackgroundContext final : public BackgroundContext {
public:
    explicit OwnBackgroundContext(ConfigRefresh &config) : m_config(config) {}
    QCoro::Task<> startCoreServices() override { return initCoreServices(ServicesContext::Background, m_config); }
    SessionDependencies sessionDependencies() override { return backgroundSessionDependencies(); }

private:
    ConfigRefresh &m_config;
};

}  // namespace

QCoro::Task<> runBackgroundJobInThisContext(BackgroundFetchTask task)
{
    // Made in the job's thread and kept in this frame until the job has ended: nothing of it is the UI's. The
    // context's notifications are its own, and alone follow its configuration.
    ConfigRefresh config(backgroundConfigDependents());
    OwnBackgroundContext context(config);
    ContextBackgroundNotifications notifications;
    const BackgroundDependencies deps{context, notifications, config};
    // The scheduler's runs report their end through the thread, not through the task.
    std::function<void(const QString &)> finish;
    co_await backgroundFetchHeadlessTask(deps, std::move(task), std::move(finish));
}

}  // namespace mirrow::app
