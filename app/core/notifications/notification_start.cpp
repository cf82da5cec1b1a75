/*
 * Readies the platform's notification service, plans the configured notifications and turns taps
 * into opened links. One process-wide state holds the ready flag and the tap subscription.
 * initNotifications sets both, and launch handling, the permission question and with it the
 * scheduling pass do nothing until the flag is set. Planning or cancelling a single notification
 * does not look at the flag; it just asks the registry for the service. Taps during the run and
 * the tap that started the program meet in onNotificationTapped.
 */
#include "notification_start.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <limits>
#include <mutex>

#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/navigation/links.h"
#include "core/navigation/root_view.h"
#include "core/prefs/preferences_store.h"
#include "core/prefs/privacy_agreement.h"
#include "platform/platform_registry.h"

namespace mirrow::app {
namespace {

// The first immediate notification of a pass waits this long after the start, each next one 5 s more.
constexpr qint64 kImmediateLeadSeconds = 30;
constexpr qint64 kImmediateStepSeconds = 5;

// Process-wide: the background job initialises on its own thread.
struct NotificationState {
    // Atomic because it is read and set without the mutex, from the UI thread and the background
    // job alike.
    std::atomic<bool> ready{false};
    // Guards the two tap fields below, which must change together.
    std::mutex mutex;
    // Negative means not subscribed; resetNotificationsForTests puts -1 back.
    int tapSubscription = -1;
    // Kept so that the unsubscribe reaches the very service that issued the subscription number.
    std::shared_ptr<platform::LocalNotifications> tapService;
};

NotificationState &state()
{
    static NotificationState current;
    return current;
}

// A creation that throws is logged and becomes null, so callers have one case to check: no
// service.
std::shared_ptr<platform::LocalNotifications> notificationService()
{
    try {
        return platform::registry().find<platform::LocalNotifications>();
    } catch (...) {
        logCaught(QStringLiteral("Creating the notification service"));
        return nullptr;
    }
}

bool onUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Called again after a subscription exists, this changes nothing: the first root stays the one
// that taps open on. The callback holds that root by reference, so the root must outlive the
// subscription.
void subscribeTaps(const std::shared_ptr<platform::LocalNotifications> &service, RootView &root)
{
    if (!onUiThread())
        return;
    NotificationState &current = state();
    std::lock_guard lock(current.mutex);
    if (current.tapSubscription >= 0)
        return;
    current.tapSubscription =
        service->subscribeTaps([&root](const platform::NotificationTap &tap) { onNotificationTapped(root, tap); });
    current.tapService = service;
}

// Takes the link by value because the task is detached: it may still run after the tap it came
// from is gone.
QCoro::Task<> openTappedLink(const Navigation *navigation, QString link)
{
    OpenLinkOptions options;
    options.trust = LinkTrust::ConfiguredForOutside;
    co_await openLink(navigation, std::move(link), std::move(options));
}

// The platform call takes an int, so a wider id would be cut to another number and could hit a
// different notification. For example 2147483647 fits and 2147483648 does not.
bool fitsPlatformId(qint64 id)
{
    return id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max();
}

}  // namespace

QCoro::Task<> initNotifications(RootView &root, InitNotificationsOptions options)
{
    NotificationState &current = state();
    // The agreement matters for the first set-up; once the service is ready, later calls pass here
    // without it.
    if (!current.ready && !options.force && !isPrivacyPolicyAgreed())
        co_return;
    std::shared_ptr<platform::LocalNotifications> service = notificationService();
    if (!service)
        co_return;
    if (!current.ready) {
        try {
            // The answer tells whether the platform took the set-up; a refusal is retried at the next call.
            current.ready = co_await service->requestPermission();
        } catch (...) {
            logCaught(QStringLiteral("Starting the notifications"));
        }
    }
    // Runs on later calls too: when the background job made the service ready off the UI thread,
    // the next call on the UI thread still adds the missing tap subscription.
    if (current.ready)
        subscribeTaps(service, root);
}

void handleNotificationLaunch(RootView &root)
{
    if (!state().ready)
        return;
    auto service = notificationService();
    if (!service)
        return;
    if (const std::optional<platform::NotificationTap> tap = service->launchTap())
        onNotificationTapped(root, *tap);
}

void onNotificationTapped(RootView &root, const platform::NotificationTap &tap)
{
    if (tap.payload.isEmpty())
        return;
    // Mail links are for the app's own contact entries, not for what a notification carries.
    if (QUrl(tap.payload).scheme().toLower() == QLatin1String("mailto")) {
        debugLog(QStringLiteral("A notification's mail link is not opened"));
        return;
    }
    // Both tasks run detached, so the tap handler returns without waiting for the link or the
    // analytics event.
    detach(openTappedLink(root.navigation(), tap.payload));
    detach(logAnalyticsEvent(QStringLiteral("notification_click"), {{"id", tap.id}, {"title", tap.title}}));
}

QCoro::Task<bool> notificationsPermitted()
{
    if (!state().ready)
        co_return false;
    auto service = notificationService();
    if (!service)
        co_return false;
    std::optional<bool> enabled;
    try {
        enabled = co_await service->permissionEnabled();
    } catch (...) {
        // A failed question ends like an unanswered one, as allowed, so a pass still plans its
        // notifications.
        logCaught(QStringLiteral("Asking for the notification permission"));
        enabled.reset();
    }
    co_return enabled.value_or(true);
}

// True means that the platform took the request without throwing, not that the notification was
// shown. The caller's `at` may be in any time zone, since it is converted to UTC here.
bool scheduleLocalNotification(qint64 id, const QString &title, const QString &body, const QDateTime &at,
                               const QString &payload)
{
    if (!fitsPlatformId(id)) {
        debugLog(QStringLiteral("Notification id %1 is outside the platform's range").arg(id));
        return false;
    }
    auto service = notificationService();
    if (!service)
        return false;
    try {
        service->schedule({int(id), title, body, payload}, at.toUTC());
    } catch (...) {
        logCaught(QStringLiteral("Scheduling a notification"));
        return false;
    }
    return true;
}

void cancelScheduledNotification(qint64 id)
{
    if (!fitsPlatformId(id))
        return;
    if (auto service = notificationService())
        service->cancel(int(id));
}

QCoro::Task<> scheduleConfiguredNotifications(NotificationPass pass)
{
    const std::optional<QString> list = pass.configValue ? pass.configValue(QStringLiteral("notification_list")) : std::nullopt;
    // Both checks come before anything is cancelled or planned, so a pass without a list or a
    // store leaves the existing plan as it is. The clock function has no such check and must be
    // set.
    if (!list || !pass.preferences)
        co_return;
    if (!co_await notificationsPermitted())
        co_return;
    NotificationSelection selection;
    selection.preferences = pass.preferences;
    selection.now = pass.now();
    selection.versionOutside = pass.versionOutside;
    // Without a tag test the selection keeps its default for tagMatches.
    if (pass.tagTest)
        selection.tagMatches = co_await pass.tagTest();
    const std::optional<QList<DueNotification>> due = co_await selectDueNotifications(*list, selection);
    // A list that does not decode says nothing about what is planned: it all stays.
    if (!due)
        co_return;

    // The clock is read again because the selection above may have suspended for a while; the
    // times below must count from the present moment.
    const QDateTime now = pass.now();
    // Stands in for the launch time when none is stored or the stored text does not parse.
    QDateTime base = now;
    if (const auto launched = pass.preferences->prefsGetString(QStringLiteral("appLaunchTime"))) {
        const QDateTime parsed = QDateTime::fromString(*launched, Qt::ISODateWithMs);
        if (parsed.isValid())
            base = parsed.toUTC();
    }

    // Issued before anything is planned, so a rule planned again below replaces its earlier notification.
    const QJsonObject stored = readStoredNotifications(*pass.preferences);
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        // Entries whose value is not true are passed over; the keys are the notification ids as
        // text.
        if (it.value().toBool())
            cancelScheduledNotification(it.key().toLongLong());
    }

    // Seconds from now to 30 s after the launch, or 0 once that has passed. Launched 10 s ago: the
    // offset starts at 20, so the immediate ones come 25 s, 30 s and so on from now. Launched 100
    // s ago: it starts at 0, and they come after 5 s, 10 s and so on.
    qint64 offset = std::max<qint64>(0, now.secsTo(base.addSecs(kImmediateLeadSeconds)));
    // A rule's payload becomes the notification's body text, while its url travels as the link
    // that a tap hands back.
    for (const DueNotification &notification : *due) {
        if (notification.delayed) {
            const QDateTime when = base.addSecs(notificationDelay(notification.delayTime, notification.delayUnit).count());
            // A delayed one whose moment has gone by is dropped, not shown late. With a delay of
            // 60 s and a launch 90 s ago, nothing is planned.
            if (when > now)
                scheduleLocalNotification(notification.notificationId, notification.title, notification.payload, when,
                                          notification.url);
            continue;
        }
        // Advances before planning, so an immediate one that is refused still uses up its 5 s
        // slot.
        offset += kImmediateStepSeconds;
        // The event is logged at planning time, and just for an immediate notification that the
        // platform took.
        if (scheduleLocalNotification(notification.notificationId, notification.title, notification.payload,
                                      now.addSecs(offset), notification.url) &&
            pass.logEvent)
            pass.logEvent(QStringLiteral("notification_show"),
                          {{"id", notification.notificationId}, {"title", notification.title}});
    }
}

bool notificationsReady() { return state().ready; }

void resetNotificationsForTests()
{
    // Unsubscribing comes before the fields are cleared, as it needs both the number and the
    // service.
    NotificationState &current = state();
    std::lock_guard lock(current.mutex);
    if (current.tapSubscription >= 0 && current.tapService)
        current.tapService->unsubscribeTaps(current.tapSubscription);
    current.tapSubscription = -1;
    current.tapService.reset();
    current.ready = false;
}

}  // namespace mirrow::app
