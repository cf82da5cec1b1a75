#include "notification_wiring.h"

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

std::shared_ptr<PreferencesStore> contextPreferences()
{
    return ServiceLocator::instance().getIfReady<PreferencesStore>();
}

// The UI tests the tags against the user the pages show.
QCoro::Task<NotificationTagTest> uiTagTest(QPointer<UserModel> users)
{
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

NotificationPass passWith(std::function<QCoro::Task<NotificationTagTest>()> tagTest)
{
    NotificationPass pass;
    pass.preferences = contextPreferences();
    pass.now = [] { return QDateTime::currentDateTimeUtc(); };
    pass.tagTest = std::move(tagTest);
    pass.versionOutside = [](const std::optional<QString> &maximum, const std::optional<QString> &minimum) {
        return isVersionOutside(maximum, minimum);
    };
    pass.configValue = [](const QString &key) { return RemoteConfig::instance().value(key); };
    pass.logEvent = [](const QString &name, const QVariantMap &params) { detach(logAnalyticsEvent(name, params)); };
    return pass;
}

class BackgroundNotifications final : public ConfiguredNotifications {
public:
    QCoro::Task<> scheduleConfiguredNotifications() override
    {
        return app::scheduleConfiguredNotifications(passWith(backgroundTagTest));
    }
};

}  // namespace

QCoro::Task<> UiNotifications::scheduleConfiguredNotifications()
{
    return app::scheduleConfiguredNotifications(passWith([this] { return uiTagTest(m_users); }));
}

void UiNotifications::attach(UserModel *users) { m_users = users; }

UiNotifications &uiNotifications()
{
    static UiNotifications notifications;
    return notifications;
}

ConfiguredNotifications &configuredNotificationsOf(NotificationContext context)
{
    // The background's holds nothing of its context: its pass is made anew on the calling thread.
    static BackgroundNotifications background;
    if (context == NotificationContext::Ui)
        return uiNotifications();
    return background;
}

}  // namespace mirrow::app
