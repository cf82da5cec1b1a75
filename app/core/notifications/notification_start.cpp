#include "notification_start.h"

#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/logs/caught.h"
#include "core/prefs/privacy_agreement.h"
#include "core/navigation/links.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "platform/local_notifications.h"
#include "platform/platform_registry.h"

namespace mirrow::app {
namespace {

struct NotificationState {
    bool ready = false;
    int tapSubscription = -1;
};

NotificationState &state()
{
    static NotificationState current;
    return current;
}

// A notification's link comes from outside the app: it opens only what outside links may open.
QCoro::Task<> openTappedLink(QString payload)
{
    OpenLinkOptions options;
    options.trust = LinkTrust::Outside;
    co_await openLink(std::move(payload), std::move(options));
}

}  // namespace

QCoro::Task<> initNotifications(InitNotificationsOptions options)
{
    if (state().ready || (!options.force && !isPrivacyPolicyAgreed()))
        co_return;
    std::shared_ptr<platform::LocalNotifications> service;
    try {
        service = platform::registry().find<platform::LocalNotifications>();
    } catch (...) {
        logCaught(QStringLiteral("Creating the notification service"));
        service.reset();
    }
    if (!service)
        co_return;
    try {
        // Scheduled notifications keep their wall-clock times: the desktop's own time zone applies.
        co_await service->requestPermission();
        state().ready = true;
    } catch (...) {
        // Not ready: the next call tries again.
        logCaught(QStringLiteral("Starting the notifications"));
    }
}

void handleNotificationLaunch()
{
    NotificationState &current = state();
    if (!current.ready || current.tapSubscription >= 0)
        return;
    auto service = platform::registry().find<platform::LocalNotifications>();
    if (!service)
        return;
    current.tapSubscription = service->subscribeTaps([](const QString &payload) { onNotificationTapped(payload); });
}

void onNotificationTapped(const QString &payload)
{
    if (!payload.isEmpty())
        detach(openTappedLink(payload));
    detach(logAnalyticsEvent(QStringLiteral("notification_click")));
}

bool notificationsReady() { return state().ready; }

void resetNotificationsForTests()
{
    NotificationState &current = state();
    if (current.tapSubscription >= 0) {
        if (auto service = platform::registry().find<platform::LocalNotifications>())
            service->unsubscribeTaps(current.tapSubscription);
    }
    current = {};
}

}  // namespace mirrow::app
