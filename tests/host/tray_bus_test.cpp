// The tray icon as a StatusNotifier tray sees it: a program of its own on a private session bus and a
// virtual display, with this test playing the StatusNotifier watcher. Skipped without dbus-daemon or Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMainWindow>
#include <QProcess>
#include <QScopeGuard>
#include <cstdio>

#include "binary_messenger.h"
#include "platform/platform_registry.h"
#include "platform/tray.h"
#include "plugin_registry.h"
#include "plugins/plugins.h"
#include "support/private_desktop.h"
#include "support/run_task.h"

using namespace mirrow;
using namespace std::chrono_literals;

namespace {

constexpr const char *kWatcherService = "org.kde.StatusNotifierWatcher";

// Plays the desktop's StatusNotifier watcher: it records the items that register with it.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return registered; }
    QStringList registered;

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        // An item names its bus name, or only its object path on the sender's connection.
        registered.append(service.startsWith(QLatin1Char('/')) ? message.service() : service);
    }
    void RegisterStatusNotifierHost(const QString &) {}
};

// The program's side, run in the child process: the real tray plug-in with a menu, until it is ended.
void runTrayProgram()
{
    engine::BinaryMessenger messenger;
    engine::PluginRegistry registry(&messenger);
    QMainWindow window;
    host::registerTray(registry.registrarFor("tray_manager"), &window);
    auto tray = platform::require<platform::TrayIcon>();
    test::runTask(tray->setContextMenu({{tray->newItemId(), "normal", "Show", false},
                                        {tray->newItemId(), "normal", "Quit", false}}));
    test::runTask(tray->setToolTip("MirrowVPN (Disconnected)"));
    std::fputs("tray program ready\n", stdout);
    std::fflush(stdout);
    test::spinUntil([] { return false; }, 60s);
}

bool registerWatcher(QDBusConnection &bus, StatusNotifierWatcher &watcher)
{
    return bus.registerObject("/StatusNotifierWatcher", &watcher,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
           bus.registerService(QString::fromLatin1(kWatcherService));
}

TEST(TrayOnTheBus, TheMenuIsPublishedAndTheIconRegistersAgainWithAWatcherThatComesBack)
{
    if (qEnvironmentVariableIsSet("MIRROW_TRAY_PROGRAM")) {
        runTrayProgram();
        return;
    }
    test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon (scripts/install-deps.sh)";
    test::PrivateDisplay display;
    if (display.name.isEmpty())
        GTEST_SKIP() << "no Xvfb (scripts/install-deps.sh)";
    QDBusConnection watcherBus = QDBusConnection::connectToBus(bus.address, "service");
    ASSERT_TRUE(watcherBus.isConnected());
    StatusNotifierWatcher watcher;
    ASSERT_TRUE(registerWatcher(watcherBus, watcher));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MIRROW_TRAY_PROGRAM", "1");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
    environment.insert("DISPLAY", display.name);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("WAYLAND_DISPLAY");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=TrayOnTheBus.TheMenuIsPublishedAndTheIconRegistersAgainWithAWatcherThatComesBack"});
    const auto stop = qScopeGuard([&] {
        program.kill();
        program.waitForFinished(5000);
    });
    ASSERT_TRUE(test::spinUntil([&] { return !watcher.registered.isEmpty(); }, 20s)) << "the icon registers";

    QDBusInterface item(watcher.registered.first(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", watcherBus);
    const QVariant menu = item.property("Menu");
    ASSERT_TRUE(menu.isValid()) << item.lastError().message().toStdString();
    const QString menuPath = menu.value<QDBusObjectPath>().path();
    EXPECT_NE(menuPath, "/NO_DBUSMENU") << "a tray that shows D-Bus menus gets the program's";
    QDBusMessage layout = QDBusMessage::createMethodCall(watcher.registered.first(), menuPath,
                                                         "com.canonical.dbusmenu", "GetLayout");
    layout << 0 << -1 << QStringList{"label"};
    const QDBusMessage reply = watcherBus.call(layout, QDBus::Block, 5000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();

    // The panel restarts: its watcher goes and comes back, and the icon registers with the new one.
    const qsizetype before = watcher.registered.size();
    watcherBus.unregisterService(QString::fromLatin1(kWatcherService));
    watcherBus.unregisterObject("/StatusNotifierWatcher");
    test::spinUntil([] { return false; }, 300ms);
    ASSERT_TRUE(registerWatcher(watcherBus, watcher));
    EXPECT_TRUE(test::spinUntil([&] { return watcher.registered.size() > before; }, 20s));
}

// Autostart before the panel: the program starts on a bus without a watcher, and its icon registers with
// the watcher that comes up afterwards.
TEST(TrayOnTheBus, TheIconRegistersWithAWatcherThatAppearsAfterTheProgram)
{
    if (qEnvironmentVariableIsSet("MIRROW_TRAY_PROGRAM")) {
        runTrayProgram();
        return;
    }
    test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon (scripts/install-deps.sh)";
    test::PrivateDisplay display;
    if (display.name.isEmpty())
        GTEST_SKIP() << "no Xvfb (scripts/install-deps.sh)";
    QDBusConnection watcherBus = QDBusConnection::connectToBus(bus.address, "service");
    ASSERT_TRUE(watcherBus.isConnected());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MIRROW_TRAY_PROGRAM", "1");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
    environment.insert("DISPLAY", display.name);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("WAYLAND_DISPLAY");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=TrayOnTheBus.TheIconRegistersWithAWatcherThatAppearsAfterTheProgram"});
    const auto stop = qScopeGuard([&] {
        program.kill();
        program.waitForFinished(5000);
    });
    // The program is up, its icon made with no tray anywhere, when the panel starts.
    ASSERT_TRUE(test::spinUntil([&] { return program.readAllStandardOutput().contains("tray program ready"); }, 20s));
    test::spinUntil([] { return false; }, 300ms);
    StatusNotifierWatcher watcher;
    ASSERT_TRUE(registerWatcher(watcherBus, watcher));
    ASSERT_TRUE(test::spinUntil([&] { return !watcher.registered.isEmpty(); }, 20s)) << "the icon registers";
    QDBusInterface item(watcher.registered.first(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", watcherBus);
    EXPECT_NE(item.property("Menu").value<QDBusObjectPath>().path(), "/NO_DBUSMENU")
        << "the menu given before the tray came is published with the item";
}

}  // namespace

#include "tray_bus_test.moc"
