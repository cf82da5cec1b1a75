// The platform plug-ins the host registers: their fixed order, the kinds this desktop lacks, and the
// minimal desktop implementations.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <thread>

#include "binary_messenger.h"
#include "first_frame.h"
#include "platform/connectivity.h"
#include "platform/in_app_purchase.h"
#include "platform/local_notifications.h"
#include "platform/platform_error.h"
#include "platform/platform_registry.h"
#include "platform/push_messaging.h"
#include "platform/share.h"
#include "platform/sql_database.h"
#include "platform/tray.h"
#include "platform/web_view.h"
#include "plugin_registry.h"
#include "plugins/desktop_local_notifications.h"
#include "plugins/plugins.h"
#include "host/link_socket.h"
#include "support/private_desktop.h"
#include "support/run_task.h"
#include "support/tooltip_check.h"

using namespace mirrow;
using namespace std::chrono_literals;
using test::runTask;
using test::PrivateBus;
using test::spinUntil;

namespace {

// The user's folders point into a temporary home, so registering touches nothing real.
class IsolatedHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        for (const auto &[name, folder] :
             {std::pair{"HOME", ""}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/config"}})
            qputenv(name, (m_home.path() + folder).toUtf8());
        test::linkSocketPath();
        qputenv("MIRROW_SECURE_STORAGE", "file");
    }
    void TearDown() override { platform::registry().clear(); }

    QTemporaryDir m_home;
};

using PlatformPlugins = IsolatedHome;

TEST_F(PlatformPlugins, RegistersTheTwentyKindsInTheirFixedOrder)
{
    const QStringList expected{"deep_links",      "connectivity",       "device_info",    "analytics",
                               "analytics_core",  "push_messaging",     "local_notifications",
                               "secure_storage",  "in_app_purchase",    "package_info",   "path_provider",
                               "screen",          "crash_reporting",    "share",          "shared_preferences",
                               "sql_database",    "tray_manager",       "url_launcher",   "window_manager",
                               "web_view"};
    EXPECT_EQ(host::platformPluginKeys(), expected);

    engine::BinaryMessenger messenger;
    engine::PluginRegistry registry(&messenger);
    QMainWindow window;
    platform::registry().clear();
    host::registerPlugins(registry, &window);

    // Every kind got its registrar in that order, and every kind put an implementation behind its interface.
    EXPECT_EQ(registry.registrationOrder().mid(0, expected.size()), expected);
    EXPECT_EQ(platform::registry().registrationOrder().mid(0, expected.size()), expected);
}

// Kinds this desktop has no service for say so and raise on use instead of answering as if they worked.
TEST_F(PlatformPlugins, KindsThisDesktopLacksReportThemselvesUnavailable)
{
    engine::BinaryMessenger messenger;
    engine::PluginRegistry registry(&messenger);
    host::registerPushMessaging(registry.registrarFor("push_messaging"));
    host::registerInAppPurchase(registry.registrarFor("in_app_purchase"));
    host::registerWebView(registry.registrarFor("web_view"));

    auto push = platform::require<platform::PushMessaging>();
    auto store = platform::require<platform::InAppPurchase>();
    auto web = platform::require<platform::WebView>();
    EXPECT_FALSE(push->isSupported());
    EXPECT_FALSE(runTask(store->isAvailable()));
    EXPECT_FALSE(web->isAvailable());

    const std::pair<const char *, std::function<void()>> uses[] = {
        {"push token", [&] { runTask(push->token()); }},
        {"store products", [&] { runTask(store->queryProducts({"vip_month"})); }},
        {"store purchase", [&] { runTask(store->buy("vip_month", "user", true)); }},
        {"store completion", [&] { runTask(store->completePurchase({})); }},
        {"web page", [&] { runTask(web->open(QUrl("https://www.service.test/faq"))); }},
    };
    for (const auto &[name, use] : uses) {
        try {
            use();
            ADD_FAILURE() << name << " answered as if it worked";
        } catch (const platform::PlatformError &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains("not available")) << name << ": " << error.what();
        }
    }
}

TEST(Connectivity, ReadsWhatTheSystemReports)
{
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    using K = platform::ConnectionKind;
    const struct {
        R reachability;
        M medium;
        QList<K> kinds;
    } cases[] = {
        {R::Online, M::WiFi, {K::Wifi}},
        {R::Online, M::Ethernet, {K::Ethernet}},
        {R::Site, M::Cellular, {K::Mobile}},
        {R::Online, M::Unknown, {K::Other}},
        {R::Disconnected, M::WiFi, {K::None}},
        {R::Unknown, M::Unknown, {K::None}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(host::connectionKindsFrom(c.reachability, c.medium), c.kinds)
            << static_cast<int>(c.reachability) << "/" << static_cast<int>(c.medium);
}

// Loading any of Qt's network-information backends maps all of its plug-ins (the GLib one with GIO and its
// stack, about 4 MB); without NetworkManager on the system bus the default one cannot load, so the system's
// connectivity must load none and still answer from the interfaces.
TEST_F(PlatformPlugins, WithoutNetworkManagerConnectivityMapsNoNetworkInformationPlugin)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected() && bus.interface() &&
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.NetworkManager")).value())
        GTEST_SKIP() << "NetworkManager runs on this machine";
    platform::registry().clear();
    host::registerConnectivity(nullptr);
    const auto connectivity = platform::registry().find<platform::Connectivity>();
    ASSERT_TRUE(connectivity);
    // The backend is chosen once the first frame is up (or its fallback passed).
    bool deferredRan = false;
    engine::afterFirstFrame([&deferredRan] { deferredRan = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return deferredRan; }, 10000));

    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("plugins/networkinformation/"));
    // The loopback interface at least is up, so the interfaces report a connection of some kind.
    EXPECT_FALSE(connectivity->current().isEmpty());
}

class LocalNotificationsTest : public ::testing::Test {
protected:
    host::DesktopLocalNotifications::Presenter presenter = [this](const platform::LocalNotification &n,
                                                                  std::function<void()> opened) {
        posted.append(n.id);
        openers.insert(n.id, std::move(opened));
    };
    std::shared_ptr<platform::LocalNotifications> notifications = host::makeLocalNotifications(presenter);
    QList<int> posted;
    QMap<int, std::function<void()>> openers;
};

TEST_F(LocalNotificationsTest, ScheduledOnesAreShownWhenDueAndCancelledOnesNever)
{
    const auto now = QDateTime::currentDateTimeUtc();
    notifications->schedule({1, "Plan", "ends soon", "store"}, now.addMSecs(150));
    notifications->schedule({2, "Past", "due already", ""}, now.addSecs(-60));
    notifications->schedule({3, "Later", "cancelled", ""}, now.addMSecs(100));
    notifications->schedule({4, "Tomorrow", "still waiting", ""}, now.addDays(40));
    EXPECT_EQ(notifications->pendingIds(), (QList<int>{1, 2, 3, 4}));
    notifications->cancel(3);

    ASSERT_TRUE(spinUntil([&] { return posted.size() >= 2; }));
    EXPECT_EQ(posted, (QList<int>{2, 1})) << "due ones at once, the rest at their time";
    spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(posted, (QList<int>{2, 1})) << "a cancelled one never shows";
    EXPECT_EQ(notifications->pendingIds(), QList<int>{4}) << "beyond one timer's reach it still waits";
}

TEST_F(LocalNotificationsTest, ASecondScheduleOfTheSameIdReplacesTheFirst)
{
    const auto now = QDateTime::currentDateTimeUtc();
    notifications->schedule({7, "First", "", ""}, now.addMSecs(50));
    notifications->schedule({7, "Second", "", ""}, now.addMSecs(250));
    spinUntil([] { return false; }, 150ms);
    EXPECT_TRUE(posted.isEmpty()) << "the first time no longer counts";
    ASSERT_TRUE(spinUntil([&] { return !posted.isEmpty(); }));
    spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(posted, QList<int>{7});
    notifications->schedule({8, "", "", ""}, now.addDays(1));
    notifications->cancelAll();
    EXPECT_TRUE(notifications->pendingIds().isEmpty());
}

// The machine sleeps three hours: the monotonic timers stood still while the wall clock moved on. The end
// of the sleep, as logind announces it on the system bus, shows what became overdue, once; while only far
// notifications are planned the timer wakes at most once a minute.
TEST_F(LocalNotificationsTest, AfterASleepOverdueOnesShowOnceAndIdleWakesAreAMinuteApart)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    QDateTime wallClock(QDate(2026, 12, 17), QTime(3, 0), Qt::UTC);
    auto desktop = host::makeLocalNotifications(presenter, [&] { return wallClock; });
    desktop->watchSleep([&] { return QDBusConnection::connectToBus(bus.address, "client"); });

    desktop->schedule({1, "In two hours", "", "https://a.example"}, wallClock.addSecs(2 * 3600));
    desktop->schedule({2, "Tomorrow", "", ""}, wallClock.addDays(1));
    EXPECT_EQ(desktop->currentWaitMs(), host::DesktopLocalNotifications::kLongestWaitMs);
    desktop->schedule({3, "Soon", "", ""}, wallClock.addMSecs(200));
    EXPECT_LE(desktop->currentWaitMs().value_or(-1), 200);
    desktop->cancel(3);
    EXPECT_EQ(desktop->currentWaitMs(), host::DesktopLocalNotifications::kLongestWaitMs);

    wallClock = wallClock.addSecs(3 * 3600);
    QDBusConnection logind = QDBusConnection::connectToBus(bus.address, "service");
    ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
    QDBusMessage awake = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                    "PrepareForSleep");
    awake << false;
    ASSERT_TRUE(logind.send(awake));
    ASSERT_TRUE(spinUntil([&] { return !posted.isEmpty(); }));
    desktop->checkDue();
    spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(posted, QList<int>{1}) << "overdue once, the rest still waits";
    EXPECT_EQ(desktop->pendingIds(), QList<int>{2});

    // Opening it reaches the tap listeners with its id, title and payload.
    QList<platform::NotificationTap> taps;
    desktop->subscribeTaps([&](const platform::NotificationTap &tap) { taps.append(tap); });
    openers.value(1)();
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps[0].id, 1);
    EXPECT_EQ(taps[0].title, "In two hours");
    EXPECT_EQ(taps[0].payload, "https://a.example");
}

// The background job plans from its own thread; the plan waits on the notifications' own thread.
TEST_F(LocalNotificationsTest, PlansFromAnotherThreadWaitOnItsOwn)
{
    std::thread other([&] {
        notifications->schedule({5, "From the job", "", ""}, QDateTime::currentDateTimeUtc().addMSecs(50));
        notifications->schedule({6, "Cancelled", "", ""}, QDateTime::currentDateTimeUtc().addMSecs(50));
        notifications->cancel(6);
    });
    other.join();
    EXPECT_EQ(notifications->pendingIds(), QList<int>{5});
    ASSERT_TRUE(spinUntil([&] { return !posted.isEmpty(); }));
    spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(posted, QList<int>{5});
}

TEST(Share, TextsReachTheMailClientUnchanged)
{
    QList<QUrl> opened;
    auto share = host::makeDesktopShare([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    const QString text = "Join me: https://www.service.test/r?code=a&b=c 100% #1 ü";
    EXPECT_EQ(runTask(share->shareText(text, "Invite & more")), platform::ShareResult::Success);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), "mailto");
    const QUrlQuery query(opened[0]);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), text);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Invite & more");
    EXPECT_EQ(query.queryItems().size(), 2) << "a text can never add fields of its own";
}

TEST(Share, FilesAreShownInTheirFolderAndMissingOnesRefused)
{
    QTemporaryDir folder;
    QFile poster(folder.filePath("poster.png"));
    ASSERT_TRUE(poster.open(QIODevice::WriteOnly));
    poster.write("png");
    poster.close();

    QList<QUrl> opened;
    bool systemTakes = true;
    auto share = host::makeDesktopShare([&](const QUrl &url) {
        opened.append(url);
        return systemTakes;
    });
    EXPECT_EQ(runTask(share->shareFiles({poster.fileName()}, "")), platform::ShareResult::Success);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(folder.path()));

    EXPECT_THROW(runTask(share->shareFiles({folder.filePath("gone.png")}, "")), platform::PlatformError);
    EXPECT_THROW(runTask(share->shareFiles({}, "")), platform::PlatformError);
    systemTakes = false;
    EXPECT_EQ(runTask(share->shareText("x", "")), platform::ShareResult::Unavailable);
}

class SqlDatabaseTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::shared_ptr<platform::SqlDatabase> database = host::makeSqlDatabase(folder.path());
};

TEST_F(SqlDatabaseTest, ValuesTravelAsParametersAndComeBackWithTheirTypes)
{
    auto db = runTask(database->open("cache.db"));
    EXPECT_TRUE(QFile::exists(folder.filePath("cache.db")));
    runTask(db->execute("CREATE TABLE t (name TEXT, n INTEGER, x REAL, b BLOB, z TEXT)"));
    const QString hostile = "x'); DROP TABLE t; --";
    EXPECT_EQ(runTask(db->execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)",
                                  {hostile, 42, 2.5, QByteArray("\x00\x01", 2), QVariant()})),
              1);
    const auto rows = runTask(db->query("SELECT * FROM t WHERE name = ?", {hostile}));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("name").toString(), hostile);
    EXPECT_EQ(rows[0].value("n").toLongLong(), 42);
    EXPECT_DOUBLE_EQ(rows[0].value("x").toDouble(), 2.5);
    EXPECT_EQ(rows[0].value("b").toByteArray(), QByteArray("\x00\x01", 2));
    EXPECT_TRUE(rows[0].value("z").isNull());

    // The data survive a new connection to the same file.
    auto again = runTask(database->open(folder.filePath("cache.db")));
    EXPECT_EQ(runTask(again->query("SELECT count(*) AS c FROM t"))[0].value("c").toInt(), 1);
}

TEST_F(SqlDatabaseTest, RefusesWhatCouldDoMoreThanOneStatementOrLeaveTheFolder)
{
    auto db = runTask(database->open("rules.db"));
    runTask(db->execute("CREATE TABLE r (v TEXT)"));
    const std::pair<const char *, std::function<void()>> refused[] = {
        {"two statements", [&] { runTask(db->execute("INSERT INTO r VALUES ('a'); DROP TABLE r")); }},
        {"missing parameter", [&] { runTask(db->execute("INSERT INTO r VALUES (?)")); }},
        {"extra parameter", [&] { runTask(db->execute("INSERT INTO r VALUES ('a')", {"b"})); }},
        {"bad statement", [&] { runTask(db->query("SELEC nothing")); }},
        {"name with a folder", [&] { runTask(database->open("../elsewhere.db")); }},
        {"empty name", [&] { runTask(database->open("")); }},
    };
    for (const auto &[name, use] : refused)
        EXPECT_THROW(use(), platform::PlatformError) << name;
    EXPECT_FALSE(QFile::exists(QFileInfo(folder.path()).dir().filePath("elsewhere.db")));
    EXPECT_EQ(runTask(db->query("SELECT count(*) AS c FROM r"))[0].value("c").toInt(), 0)
        << "the table is still there and nothing went in";
}

// The tooltip carries the service's texts (its translations, a region's name): a tray without StatusNotifier
// has Qt draw it, which reads markup, so whatever it holds is drawn as written and a picture in it is never
// read from disk.
TEST(Tray, TheTooltipIsDrawnAsWrittenAndReadsNoFile)
{
    test::FifoTrap trap;
    ASSERT_TRUE(trap.made());
    const QString hostile = test::pictureMarkup(trap, QStringLiteral("MirrowVPN ( <b>Tokyo</b> )"));
    engine::BinaryMessenger messenger;
    engine::PluginRegistry registry(&messenger);
    QMainWindow window;
    window.resize(200, 100);
    window.show();
    host::registerTray(registry.registrarFor("tray_manager"), &window);
    auto tray = platform::require<platform::TrayIcon>();
    runTask(tray->setToolTip(hostile));
    auto *trayObject = dynamic_cast<QObject *>(tray.get());
    ASSERT_NE(trayObject, nullptr);
    auto *icon = trayObject->findChild<QSystemTrayIcon *>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(test::shownToolTip(&window, icon->toolTip()), hostile);
    EXPECT_EQ(trap.opened(), 0) << "the tray's tooltip read a picture from disk";
    platform::registry().clear();
}

// A desktop without a tray now may have one later: the icon keeps what the app gives it for that tray, and
// only a picture it cannot read is refused.
TEST(Tray, WithoutATrayNowTheIconKeepsItsStateForALaterOne)
{
    engine::BinaryMessenger messenger;
    engine::PluginRegistry registry(&messenger);
    QMainWindow window;
    host::registerTray(registry.registrarFor("tray_manager"), &window);
    auto tray = platform::require<platform::TrayIcon>();
    EXPECT_TRUE(tray->isAvailable());
    EXPECT_EQ(tray->newItemId(), 1024);
    EXPECT_EQ(tray->newItemId(), 1025);
    EXPECT_NO_THROW(runTask(tray->setContextMenu({{1024, "normal", "Show", false}})));
    EXPECT_NO_THROW(runTask(tray->setToolTip("MirrowVPN (Disconnected)")));
    // The app's pictures are SVG under picture names: read by their contents.
    QTemporaryDir pictures;
    QFile svg(pictures.filePath("app_icon.png"));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><circle cx="8" cy="8" r="7"/></svg>)");
    svg.close();
    EXPECT_NO_THROW(runTask(tray->setIcon(svg.fileName())));
    EXPECT_THROW(runTask(tray->setIcon(pictures.filePath("missing.png"))), platform::PlatformError);
    EXPECT_FALSE(tray->hasListener());
    tray->setListener([](const platform::TrayEvent &) {});
    EXPECT_TRUE(tray->hasListener());

    // Pictures are drawn in a worker, and two drawings may end in either order: the one asked for last shows,
    // also when the one asked for first (a picture of many shapes here) takes longer to draw.
    const auto square = [&](const char *name, const char *colour, int layers) {
        QFile file(pictures.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)");
        for (int i = 0; i < layers; ++i)
            file.write(QByteArray(R"(<rect width="16" height="16" fill=")") + colour + "\"/>");
        file.write("</svg>");
        return file.fileName();
    };
    const QString red = square("red.png", "#ff0000", 20000);
    const QString blue = square("blue.png", "#0000ff", 1);
    QCoro::Task<> first = tray->setIcon(red);
    QCoro::Task<> last = tray->setIcon(blue);
    runTask(std::move(last));
    runTask(std::move(first));
    auto *trayObject = dynamic_cast<QObject *>(tray.get());
    ASSERT_NE(trayObject, nullptr);
    auto *icon = trayObject->findChild<QSystemTrayIcon *>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(0, 0, 255));
    platform::registry().clear();
}

}  // namespace
