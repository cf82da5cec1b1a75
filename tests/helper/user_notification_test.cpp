// Notifications: the desktop's notification service on a private session bus, and the fallback without one.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>

#include "platform/user_notification.h"
#include "support/fake_notification_server.h"
#include "support/private_desktop.h"
#include "support/run_task.h"

using namespace mirrow;
using namespace mirrow::host::platform;
using mirrow::test::PrivateBus;
using mirrow::test::PrivateDisplay;
using namespace std::chrono_literals;

namespace {

using NotificationService = mirrow::test::FakeNotificationServer;

// The identifier is the same on each call and only the title varies, so two requests made here
// count as the same notification; the replacement test depends on that.
UserNotificationRequest request(const QString &title)
{
    return {QStringLiteral("vpn_helper_unavailable"), title, QStringLiteral("body")};
}

TEST(UserNotification, WithoutABusTheFallbackShowsIt)
{
    // Naming a connection that was never opened yields a disconnected one, which stands in for a
    // session without a bus.
    UserNotificationCenter center(QDBusConnection(QStringLiteral("not-connected")));
    QList<UserNotificationRequest> fallback;
    center.setFallback([&](const UserNotificationRequest &r) { fallback.append(r); });
    center.add(request("t"));
    // Checked straight after add(), with no event loop run between: without a connection the
    // fallback has to be called before add() returns.
    ASSERT_EQ(fallback.size(), 1);
    EXPECT_EQ(fallback[0].title, "t");
}

TEST(UserNotification, GoesToTheDesktopServiceAndReplacesItsEarlierOne)
{
    // Declared first and so destroyed last, after the connections and objects that use the bus.
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    // The service and the centre connect under different names. Qt hands back the existing
    // connection for a name already in use, and here they must be two separate clients of the bus.
    QDBusConnection serviceBus = QDBusConnection::connectToBus(bus.address, "service");
    ASSERT_TRUE(serviceBus.isConnected());
    NotificationService service;
    // The object goes up before the well-known name is claimed, so a call sent to that name always
    // finds something to answer it.
    ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService("org.freedesktop.Notifications"));

    UserNotificationCenter center(QDBusConnection::connectToBus(bus.address, "client"));
    int fallbacks = 0;
    center.setFallback([&](const UserNotificationRequest &) { ++fallbacks; });
    center.add(request("first"));
    ASSERT_TRUE(test::spinUntil([&] { return service.shown.size() == 1; }));
    // The condition is never true, so this runs events for the full 100 ms. The fake records a
    // call before its reply reaches the centre, and without the id in that reply the second
    // request could not say what it replaces.
    test::spinUntil([] { return false; }, 100ms);  // lets the reply come back
    center.add(request("second"));
    ASSERT_TRUE(test::spinUntil([&] { return service.shown.size() == 2; }));
    EXPECT_EQ(service.shown[0].summary, "first");
    // Zero means "replaces nothing" in the notification protocol; the second call has to carry the
    // id returned for the first, 41.
    EXPECT_EQ(service.shown[0].replacesId, 0u);
    EXPECT_EQ(service.shown[1].replacesId, 41u) << "the same identifier replaces the earlier notification";
    EXPECT_EQ(service.shown[1].body, "body");
    EXPECT_EQ(fallbacks, 0);
}

// A service that renders markup would take a "<" or "&" of the text for markup; one that does not shows the
// text as it is. Either way the notification names the program's installed icon and launcher entry.
TEST(UserNotification, TextIsEscapedOnlyForAServiceThatRendersMarkup)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    // Both services announce "body", so "body-markup" alone decides. With it "1 < 2 && x" must
    // arrive as "1 &lt; 2 &amp;&amp; x", the summary being escaped too; without it both texts
    // arrive unchanged.
    const struct {
        const char *name;
        QStringList capabilities;
        const char *summary;
        const char *body;
    } cases[] = {
        {"markup", {"body", "body-markup"}, "Tom &amp; Jerry &lt;b&gt;", "1 &lt; 2 &amp;&amp; x"},
        {"plain", {"body"}, "Tom & Jerry <b>", "1 < 2 && x"},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds use service0 with client0, then service1 with client1, so neither round picks
        // up a connection of the other.
        const QString serviceName = QStringLiteral("service%1").arg(round);
        const QString clientName = QStringLiteral("client%1").arg(round++);
        QDBusConnection serviceBus = QDBusConnection::connectToBus(bus.address, serviceName);
        NotificationService service;
        // Set before the service is reachable, so the centre cannot be told the default
        // capabilities instead.
        service.capabilities = c.capabilities;
        ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serviceBus.registerService("org.freedesktop.Notifications"));
        {
            // The inner scope destroys the centre before its connection is dropped by name below.
            UserNotificationCenter center(QDBusConnection::connectToBus(bus.address, clientName));
            center.add({QStringLiteral("x"), QStringLiteral("Tom & Jerry <b>"), QStringLiteral("1 < 2 && x")});
            ASSERT_TRUE(test::spinUntil([&] { return service.shown.size() == 1; }));
            EXPECT_EQ(service.shown[0].summary, QString::fromUtf8(c.summary));
            EXPECT_EQ(service.shown[0].body, QString::fromUtf8(c.body));
            EXPECT_EQ(service.shown[0].appIcon, "mirrowvpn");
            EXPECT_EQ(service.shown[0].hints.value("desktop-entry").toString(), "mirrowvpn");
        }
        // Gives the well-known name back, since the next round claims it from another connection
        // and asserts that it gets it.
        serviceBus.unregisterService("org.freedesktop.Notifications");
        QDBusConnection::disconnectFromBus(serviceName);
        QDBusConnection::disconnectFromBus(clientName);
    }
}

// A notification that can be opened offers the service's "default" action; the service's signal for it
// runs what the request carries. The same signal from another client of the bus, or for another action,
// runs nothing.
TEST(UserNotification, OpeningItRunsItsActionOnlyWhenTheServiceSaysSo)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection serviceBus = QDBusConnection::connectToBus(bus.address, "service");
    NotificationService service;
    ASSERT_TRUE(service.serve(serviceBus));

    UserNotificationCenter center(QDBusConnection::connectToBus(bus.address, "client"));
    int opened = 0;
    // The fourth field is what opening runs; it counts its runs, so both a missing and a repeated
    // one would show.
    center.add({QStringLiteral("local-7"), QStringLiteral("Sale"), QStringLiteral("body"), [&] { ++opened; }});
    ASSERT_TRUE(test::spinUntil([&] { return service.shown.size() == 1; }));
    // Actions are a flat list of key and label pairs, so the first entry is a key. value(0) gives
    // an empty string for an empty list, which fails the check instead of reading out of range.
    EXPECT_EQ(service.shown[0].actions.value(0), "default");
    test::spinUntil([] { return false; }, 100ms);  // the reply with the service's id comes back
    const uint shownId = service.shown[0].id;

    {
        // Three near misses, each wrong in one respect: the right id and action from another
        // sender, then from the real service a different action, then an id one too high.
        QDBusConnection intruder = QDBusConnection::connectToBus(bus.address, "intruder");
        ASSERT_TRUE(intruder.send(NotificationService::actionInvoked(shownId, "default")));
        ASSERT_TRUE(serviceBus.send(NotificationService::actionInvoked(shownId, "dismiss")));
        ASSERT_TRUE(serviceBus.send(NotificationService::actionInvoked(shownId + 1, "default")));
        // That nothing happens can't be waited for as a condition, so the signals get a fixed 200
        // ms to arrive.
        test::spinUntil([] { return false; }, 200ms);
        EXPECT_EQ(opened, 0);
    }
    QDBusConnection::disconnectFromBus("intruder");
    // The very signal the intruder sent, now from the service. Its success shows that the zero
    // above came from filtering and not from signals failing to arrive.
    ASSERT_TRUE(serviceBus.send(NotificationService::actionInvoked(shownId, "default")));
    ASSERT_TRUE(test::spinUntil([&] { return opened == 1; }));
}

TEST(UserNotification, ABusWithoutTheServiceFallsBack)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    UserNotificationCenter center(QDBusConnection::connectToBus(bus.address, "client"));
    QList<UserNotificationRequest> fallback;
    center.setFallback([&](const UserNotificationRequest &r) { fallback.append(r); });
    center.add(request("t"));
    // Unlike the case with no connection, the failure here is known only once the bus has
    // answered, which takes a run of the event loop.
    EXPECT_TRUE(fallback.isEmpty()) << "the bus is asked without waiting";
    ASSERT_TRUE(test::spinUntil([&] { return fallback.size() == 1; }));
}

// The real notification daemon of many desktops, on the test's own bus and display. Without dunst or a
// virtual display server the case is skipped.
TEST(UserNotification, ARealNotificationDaemonShowsIt)
{
    const QString dunst = QStandardPaths::findExecutable("dunst");
    const QString dunstctl = QStandardPaths::findExecutable("dunstctl");
    if (dunst.isEmpty() || dunstctl.isEmpty())
        GTEST_SKIP() << "dunst is not installed (scripts/install-deps.sh)";
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    PrivateDisplay display;
    if (display.name.isEmpty())
        GTEST_SKIP() << "no Xvfb (scripts/install-deps.sh)";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the daemon at the private bus and display. WAYLAND_DISPLAY goes so that a Wayland
    // session of the developer isn't chosen over the virtual X display.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
    environment.insert("DISPLAY", display.name);
    environment.remove("WAYLAND_DISPLAY");
    QProcess daemon;
    daemon.setProcessEnvironment(environment);
    daemon.start(dunst, {});
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, "client");
    ASSERT_TRUE(client.isConnected());
    // Being started is not enough: the daemon is ready once it owns the notification name. If it
    // exits early the condition stays false and the wait ends after 10 seconds.
    const bool owned = test::spinUntil(
        [&] {
            return daemon.state() == QProcess::Running &&
                   client.interface()->isServiceRegistered("org.freedesktop.Notifications").value();
        },
        10s);
    if (!owned) {
        // It may still be running without having claimed the name, so it is stopped before the
        // test returns through the skip.
        daemon.kill();
        daemon.waitForFinished(5000);
        GTEST_SKIP() << "dunst did not start here";
    }

    // Created only after the name is owned; an earlier request could find no service and go to the
    // fallback.
    UserNotificationCenter center(client);
    int fallbacks = 0;
    center.setFallback([&](const UserNotificationRequest &) { ++fallbacks; });
    center.add(request("from the test"));
    // Asks the daemon itself how many notifications are on screen, in the same environment so that
    // the question reaches this one. If dunstctl fails, its empty output converts to 0 and the
    // polling goes on.
    const auto shownByDunst = [&] {
        QProcess count;
        count.setProcessEnvironment(environment);
        count.start(dunstctl, {"count", "displayed"});
        count.waitForFinished(5000);
        return count.readAllStandardOutput().trimmed().toInt();
    };
    EXPECT_TRUE(test::spinUntil([&] { return shownByDunst() >= 1; }, 10s));
    EXPECT_EQ(fallbacks, 0);
    daemon.terminate();
    // A daemon that ignores the polite request for 5 seconds is killed, so it does not outlive the
    // test.
    if (!daemon.waitForFinished(5000))
        daemon.kill();
}

}  // namespace

