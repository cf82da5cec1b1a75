#include "notification_wiring.h"

#include <QPointer>

#include "api/session/user_model.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/config/version_rules.h"
#include "core/guarded_scope.h"
#include "core/logs/caught.h"
#include "core/notifications/notification_start.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "session_wiring.h"
#include "ui/menus/menu_item.h"

namespace mirrow::app {
namespace {

QPointer<UserModel> &rootUser()
{
    static QPointer<UserModel> users;
    return users;
}

std::shared_ptr<PreferencesStore> contextPreferences()
{
    return ServiceLocator::instance().getIfReady<PreferencesStore>();
}

// The UI tests the tags against the user the pages show.
QCoro::Task<NotificationTagTest> uiTagTest()
{
    const QPointer<UserModel> users = rootUser();
    co_return [users](const QVariant &tag) { return menuTagMatches(tag, users.data()); };
}

// The background job has no pages: it reads the stored sign-in into a session of its own first.
QCoro::Task<NotificationTagTest> backgroundTagTest()
{
    auto users = std::make_shared<UserModel>(backgroundSessionDependencies());
    try {
        co_await users->sessionLoaded();
    } catch (...) {
        // Without the stored sign-in the rules are tested as for a signed-out user.
        logCaught(QStringLiteral("Loading the session for the notification rules"));
    }
    co_return [users](const QVariant &tag) { return menuTagMatches(tag, users.get()); };
}

NotificationPass passFor(NotificationContext context)
{
    NotificationPass pass;
    pass.preferences = contextPreferences();
    pass.now = [] { return QDateTime::currentDateTimeUtc(); };
    pass.tagTest = context == NotificationContext::Ui ? uiTagTest : backgroundTagTest;
    pass.versionOutside = [](const std::optional<QString> &maximum, const std::optional<QString> &minimum) {
        return isVersionOutside(maximum, minimum);
    };
    pass.configValue = [](const QString &key) { return RemoteConfig::instance().value(key); };
    pass.logEvent = [](const QString &name, const QVariantMap &params) { detach(logAnalyticsEvent(name, params)); };
    return pass;
}

class ContextNotifications final : public ConfiguredNotifications {
public:
    explicit ContextNotifications(NotificationContext context) : m_context(context) {}
    QCoro::Task<> scheduleConfiguredNotifications() override
    {
        return app::scheduleConfiguredNotifications(passFor(m_context));
    }

private:
    NotificationContext m_context;
};

}  // namespace

ConfiguredNotifications &configuredNotificationsOf(NotificationContext context)
{
    // Neither holds anything of its context: the pass is made anew on the calling thread.
    static ContextNotifications ui(NotificationContext::Ui);
    static ContextNotifications background(NotificationContext::BackgroundJob);
    return context == NotificationContext::Ui ? ui : background;
}

void setNotificationUser(UserModel *users) { rootUser() = users; }

UserModel *notificationUser() { return rootUser().data(); }

}  // namespace mirrow::app
