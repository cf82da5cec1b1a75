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
#include "support/status_notifier_watcher.h"

using namespace mirrow;
using namespace std::chrono_literals;

namespace {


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

// Starts this executable again as the tray program of `filter`'s case, on the test's own desktop.
void startTrayProgram(QProcess &program, const test::PrivateDesktop &desktop, const char *filter)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MIRROW_TRAY_PROGRAM", "1");
    desktop.pointAt(environment);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=%1").arg(QLatin1String(filter))});
}

TEST(TrayOnTheBus, TheMenuIsPublishedAndTheIconRegistersAgainWithAWatcherThatComesBack)
{
    if (qEnvironmentVariableIsSet("MIRROW_TRAY_PROGRAM")) {
        runTrayProgram();
        return;
    }
    test::PrivateDesktop desktop;
    if (const QString missing = desktop.missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QDBusConnection watcherBus = QDBusConnection::connectToBus(desktop.bus.address, "service");
    ASSERT_TRUE(watcherBus.isConnected());
    test::StatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.serveOn(watcherBus));

    QProcess program;
    startTrayProgram(program, desktop, "TrayOnTheBus.TheMenuIsPublishedAndTheIconRegistersAgainWithAWatcherThatComesBack");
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
    watcherBus.unregisterService(QString::fromLatin1(test::StatusNotifierWatcher::kService));
    watcherBus.unregisterObject("/StatusNotifierWatcher");
    test::spinUntil([] { return false; }, 300ms);
    ASSERT_TRUE(watcher.serveOn(watcherBus));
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
    test::PrivateDesktop desktop;
    if (const QString missing = desktop.missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QDBusConnection watcherBus = QDBusConnection::connectToBus(desktop.bus.address, "service");
    ASSERT_TRUE(watcherBus.isConnected());

    QProcess program;
    startTrayProgram(program, desktop, "TrayOnTheBus.TheIconRegistersWithAWatcherThatAppearsAfterTheProgram");
    const auto stop = qScopeGuard([&] {
        program.kill();
        program.waitForFinished(5000);
    });
    // The program is up, its icon made with no tray anywhere, when the panel starts.
    ASSERT_TRUE(test::spinUntil([&] { return program.readAllStandardOutput().contains("tray program ready"); }, 20s));
    test::spinUntil([] { return false; }, 300ms);
    test::StatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.serveOn(watcherBus));
    ASSERT_TRUE(test::spinUntil([&] { return !watcher.registered.isEmpty(); }, 20s)) << "the icon registers";
    QDBusInterface item(watcher.registered.first(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", watcherBus);
    EXPECT_NE(item.property("Menu").value<QDBusObjectPath>().path(), "/NO_DBUSMENU")
        << "the menu given before the tray came is published with the item";
}

}  // namespace

