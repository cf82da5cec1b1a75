// The configured notifications through the desktop's notification service on a private session bus: the
// app plans the demo's rules on the host's scheduler, a sleep passes, the service shows what became due, and
// a click on one reaches the app's tap handling, which opens its link.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>

#include "config_endpoints.h"
#include "core/navigation/root_view.h"
#include "core/notifications/notification_start.h"
#include "core/prefs/preferences_store.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/user_notification.h"
#include "plugins/desktop_local_notifications.h"
#include "plugins/plugins.h"
#include "routing/routing_fakes.h"
#include "support/fake_notification_server.h"
#include "support/private_desktop.h"
#include "support/run_task.h"

using namespace mirrow;

namespace mirrow::test {
namespace {

TEST(NotificationsOnTheBus, PlannedOnesShowAfterASleepAndAClickOpensTheLink)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    // Each party gets its own named connection to the private bus, so calls and signals really
    // travel over the bus between the service and the app.
    QDBusConnection serviceBus = QDBusConnection::connectToBus(bus.address, "service");
    FakeNotificationServer server;
    ASSERT_TRUE(server.serve(serviceBus));

    host::platform::UserNotificationCenter center(QDBusConnection::connectToBus(bus.address, "client"));
    // The only clock the scheduler and the pass read. It stands still until the test moves it, so
    // nothing becomes due by itself.
    QDateTime wallClock = QDateTime::currentDateTimeUtc();
    auto desktop = host::makeLocalNotifications(
        [&](const platform::LocalNotification &n, std::function<void()> opened) {
            center.add({QStringLiteral("local-%1").arg(n.id), n.title, n.body, std::move(opened)});
        },
        [&] { return wallClock; });
    desktop->watchSleep([&] { return QDBusConnection::connectToBus(bus.address, "sleep-watch"); });
    auto launcher = std::make_shared<FakeUrlLauncher>();
    // Both are provided before initNotifications() runs, so the set-up works with this scheduler
    // and a tap reaches the fake launcher.
    platform::registry().provide<platform::LocalNotifications>(desktop);
    platform::registry().provide<platform::UrlLauncher>(launcher);

    auto preferences = std::make_shared<app::PreferencesStore>(std::make_shared<platform::InMemoryPreferences>());
    app::resetNotificationsForTests();
    app::InitNotificationsOptions force;
    force.force = true;
    runTask(app::initNotifications(app::noRootView(), force));
    ASSERT_TRUE(app::notificationsReady());

    app::NotificationPass pass;
    pass.preferences = preferences;
    pass.now = [&] { return wallClock; };
    pass.tagTest = []() -> QCoro::Task<app::NotificationTagTest> {
        co_return [](const QVariant &tag) { return tag.toString() == QLatin1String("loggedout"); };
    };
    // Only the notification list is configured; any other key reads as not set.
    pass.configValue = [](const QString &key) -> std::optional<QString> {
        if (key != QLatin1String("notification_list"))
            return std::nullopt;
        return QString::fromStdString(fake::demoNotificationList());
    };
    QStringList logged;
    pass.logEvent = [&](const QString &name, const QVariantMap &) { logged.append(name); };
    runTask(app::scheduleConfiguredNotifications(pass));
    // The tip has a text id in the configuration, while the scheduler works with numbers, so the
    // expected number is worked out with the app's own function.
    const qint64 tipId = app::notificationIdOf(QJsonValue("weekly-tip"));
    EXPECT_EQ(desktop->pendingIds(), (QList<int>{101, int(tipId)})) << "the immediate one and the tip of the week";
    // Only the immediate notification is logged when it is planned; the delayed tip is pending too
    // but leaves no event.
    EXPECT_EQ(logged, QStringList{"notification_show"});
    EXPECT_TRUE(server.shown.isEmpty()) << "nothing is due yet";

    // Three hours of sleep: the wall clock moved, the timers did not; logind announces the wake-up.
    wallClock = wallClock.addSecs(3 * 3600);
    QDBusConnection logind = QDBusConnection::connectToBus(bus.address, "logind");
    // The connection takes logind's name before it sends, so the signal comes from the service
    // that owns that name, as on a real desktop.
    ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
    QDBusMessage awake =
        QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
    // PrepareForSleep carries true before the machine sleeps and false once it is awake again, so
    // false is the wake-up. Both planned times lie within the three hours skipped, so two
    // notifications show.
    awake << false;
    ASSERT_TRUE(logind.send(awake));
    ASSERT_TRUE(spinUntil([&] { return server.shown.size() == 2; }));
    EXPECT_EQ(server.shown[0].summary, "Welcome to MirrowVPN");
    EXPECT_EQ(server.shown[1].summary, "Tip of the week");
    EXPECT_EQ(server.shown[0].actions.value(0), "default");
    spinUntil([] { return false; }, std::chrono::milliseconds(100));  // the service's ids come back

    // The service reports a click with its own id for the notification and the action key;
    // "default" stands for a click on the notification itself. The app must know that id by now to
    // find the link, hence the short wait above.
    ASSERT_TRUE(serviceBus.send(FakeNotificationServer::actionInvoked(server.shown[0].id, "default")));
    ASSERT_TRUE(spinUntil([&] { return !launcher->launched.isEmpty(); }));
    EXPECT_EQ(launcher->launched[0], QUrl("http://127.0.0.1/welcome"));

    app::resetNotificationsForTests();
    // The registry is global and would keep the scheduler, whose callbacks refer to this test's
    // local centre and clock, so it is emptied before they go.
    platform::registry().clear();
    // Qt keeps a named connection open until it is disconnected by that name.
    QDBusConnection::disconnectFromBus("logind");
    QDBusConnection::disconnectFromBus("sleep-watch");
}

}  // namespace
}  // namespace mirrow::test

