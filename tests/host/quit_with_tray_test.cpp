#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <optional>

#include "host/host_program.h"
#include "support/private_desktop.h"
#include "support/run_task.h"
#include "support/status_notifier_watcher.h"
#include "support/xembed_tray.h"

// Quitting the real program while a tray shows its icon, on a virtual display of the test's own.
namespace {

using namespace std::chrono_literals;
namespace test = mirrow::test;
using test::helperCalls;
using test::hostBinary;
using test::waitForOutput;

// A call over the test's bus that ends within `limit` whatever the other side does; an invalid message when
// no answer came. (A blocking call to a program that ends meanwhile was seen to wait for good.)
QDBusMessage callWithin(QDBusConnection &bus, const QDBusMessage &message, std::chrono::milliseconds limit = 5s)
{
    const QDBusPendingCall pending = bus.asyncCall(message, int(limit.count()));
    test::spinUntil([&] { return pending.isFinished(); }, limit);
    return pending.isFinished() ? pending.reply() : QDBusMessage();
}

// The object path of the tray item's menu, asked of the item over the bus; empty when it has none.
QString trayMenuPath(QDBusConnection &bus, const QString &item)
{
    QDBusMessage get = QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage reply = callWithin(bus, get);
    return reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
}

// Calls `visit` with the id and properties of a menu layout's item and of each item below it.
void visitMenuLayout(const QDBusArgument &layout, const std::function<void(int, const QVariantMap &)> &visit)
{
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    visit(id, properties);
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        visitMenuLayout(child.variant().value<QDBusArgument>(), visit);
    }
    layout.endArray();
    layout.endStructure();
}

// The id of the tray menu's item whose label holds `label`; 0 when there is none.
int trayMenuItem(QDBusConnection &bus, const QString &item, const QString &label)
{
    const QString menu = trayMenuPath(bus, item);
    if (menu.isEmpty())
        return 0;
    QDBusMessage layout = QDBusMessage::createMethodCall(item, menu, "com.canonical.dbusmenu", "GetLayout");
    layout << 0 << -1 << QStringList{QStringLiteral("label")};
    const QDBusMessage reply = callWithin(bus, layout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return 0;
    int found = 0;
    visitMenuLayout(reply.arguments().at(1).value<QDBusArgument>(), [&](int id, const QVariantMap &properties) {
        if (properties.value(QStringLiteral("label")).toString().contains(label, Qt::CaseInsensitive))
            found = id;
    });
    return found;
}

void clickTrayMenuItem(QDBusConnection &bus, const QString &item, int id)
{
    QDBusMessage event = QDBusMessage::createMethodCall(item, trayMenuPath(bus, item), "com.canonical.dbusmenu", "Event");
    event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    callWithin(bus, event);
}

// Runs xdotool on the test's display: real input, as the X server's own test extension makes it.
bool xdotool(const QString &display, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess tool;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    tool.setProcessEnvironment(environment);
    tool.start(QStandardPaths::findExecutable("xdotool"), arguments);
    if (!tool.waitForFinished(10000))
        return false;
    if (output)
        *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Ctrl+Q pressed in the program's main window: its window gets the keyboard's focus first (there is no
// window manager to give it).
bool pressCtrlQInWindow(const QString &display)
{
    QByteArray windows;
    if (!xdotool(display, {"search", "--onlyvisible", "--name", "^MirrowVPN$"}, &windows))
        return false;
    const QByteArray window = windows.split('\n').value(0).trimmed();
    return !window.isEmpty() && xdotool(display, {"windowfocus", "--sync", QString::fromLatin1(window)}) &&
           xdotool(display, {"key", "--clearmodifiers", "ctrl+q"});
}

// A quit with the tray icon up ends the program cleanly, whichever tray shows it and whichever way the quit
// is asked for: the tray icon, its menu and its window go before the application object does.
enum class TrayHost { StatusNotifier, XEmbed };
enum class QuitBy { Terminate, TrayMenu, CtrlQ };
struct TrayQuitCase {
    const char *name;
    TrayHost tray;
    QuitBy by;
};

class HostQuitWithTray : public ::testing::TestWithParam<TrayQuitCase> {};

TEST_P(HostQuitWithTray, EndsWithExitCodeZero)
{
    const TrayQuitCase &c = GetParam();
    test::PrivateDesktop desktop;
    if (const QString missing = desktop.missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if ((c.by != QuitBy::Terminate) && QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "no xdotool (scripts/install-deps.sh)";
    QDBusConnection watcherBus = QDBusConnection::connectToBus(desktop.bus.address, "service");
    ASSERT_TRUE(watcherBus.isConnected());
    test::StatusNotifierWatcher watcher;
    std::optional<test::XEmbedTray> xembed;
    if (c.tray == TrayHost::StatusNotifier) {
        ASSERT_TRUE(watcher.serveOn(watcherBus));
    } else {
        xembed.emplace(desktop.display.name);
        ASSERT_TRUE(xembed->owned()) << "the stand-in tray owns the tray selection";
    }

    test::RunningProgram program({});
    test::LoopbackService service(program.home);
    ASSERT_TRUE(service.ready()) << "the fake service started";
    QProcessEnvironment environment = program.host.processEnvironment();
    environment.insert("MIRROW_FAKE_SERVICE_URL", service.url);
    environment.insert("MIRROW_SETTINGS", service.settings);
    desktop.pointAt(environment);
    program.host.setProcessEnvironment(environment);
    QByteArray helperOutput;
    ASSERT_TRUE(program.helper.waitForStarted(5000) && waitForOutput(program.helper, helperOutput, "listening on"));
    program.host.start(hostBinary(program.home), {});
    ASSERT_TRUE(program.host.waitForStarted(5000));
    // The program asks the watcher over the bus as it starts: this test answers only while it turns its
    // event loop.
    if (c.tray == TrayHost::StatusNotifier) {
        ASSERT_TRUE(test::spinUntil([&] { return !watcher.registered.isEmpty(); }, 30s)) << "the tray shows the icon";
    }
    ASSERT_TRUE(test::spinUntil([&] { return helperCalls(program.home).contains("access"); }, 30s))
        << "the start-up reached the helper";
    // The root view is up, with the tray controller's menu.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            program.output += program.host.readAll();
            return program.output.contains("MirrowVPN: ready");
        },
        30s));
    if (xembed) {
        ASSERT_TRUE(test::spinUntil([&] { return xembed->embeddedIcon() != 0; }, 30s))
            << "the tray embedded the program's icon";
    }

    switch (c.by) {
    case QuitBy::Terminate:
        program.host.terminate();  // what the desktop sends at logout
        break;
    case QuitBy::CtrlQ:
        ASSERT_TRUE(pressCtrlQInWindow(desktop.display.name)) << "Ctrl+Q reached the main window";
        break;
    case QuitBy::TrayMenu:
        if (xembed) {
            // A right press on the docked icon opens its menu; the pointer goes down to Quit, the menu's
            // last item, and the button comes up there. The controller may set the menu's items again while
            // it opens (its Hide then stands where Quit was): the menu is opened again until the program goes.
            const QString x = QString::number(xembed->iconX() + 11), y = QString::number(xembed->iconY() + 11);
            bool opened = false;
            test::spinUntil(
                [&] {
                    const int popups = xembed->popupsMapped();
                    if (!xdotool(desktop.display.name, {"mousemove", "--sync", x, y, "mousedown", "3"}) ||
                        !test::spinUntil([&] { return xembed->popupsMapped() > popups; }, 10s))
                        return false;
                    opened = true;
                    const test::XEmbedTray::Area menu = xembed->lastPopup();
                    xdotool(desktop.display.name, {"mousemove", "--sync", QString::number(menu.x + menu.width / 2),
                                           QString::number(menu.y + menu.height - 8), "mouseup", "3"});
                    return test::spinUntil([&] { return program.host.state() == QProcess::NotRunning; }, 10s);
                },
                40s);
            ASSERT_TRUE(opened) << "the docked icon's menu opened";
        } else {
            // The menu gets its items once the app's tray controller has set it up, and new ids each time the
            // controller sets it again: a click on an item of a menu just replaced does nothing, as for a user,
            // so the Quit of the menu there is now is clicked until the program goes.
            int clicked = 0;
            test::spinUntil(
                [&] {
                    const int quit = trayMenuItem(watcherBus, watcher.registered.first(), "Quit");
                    if (quit != 0 && quit != clicked) {
                        clicked = quit;
                        clickTrayMenuItem(watcherBus, watcher.registered.first(), quit);
                    }
                    return program.host.state() == QProcess::NotRunning;
                },
                30s);
            ASSERT_NE(clicked, 0) << "the tray menu has a Quit item";
        }
        break;
    }
    ASSERT_TRUE(test::spinUntil([&] { return program.host.state() == QProcess::NotRunning; }, 30s))
        << "the program ended";
    program.output += program.host.readAll();
    EXPECT_EQ(program.host.exitStatus(), QProcess::NormalExit) << program.output.toStdString();
    EXPECT_EQ(program.host.exitCode(), 0) << program.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    TrayUp, HostQuitWithTray,
    ::testing::Values(TrayQuitCase{"StatusNotifierTerminate", TrayHost::StatusNotifier, QuitBy::Terminate},
                      TrayQuitCase{"StatusNotifierMenuQuit", TrayHost::StatusNotifier, QuitBy::TrayMenu},
                      TrayQuitCase{"StatusNotifierCtrlQ", TrayHost::StatusNotifier, QuitBy::CtrlQ},
                      TrayQuitCase{"XEmbedTerminate", TrayHost::XEmbed, QuitBy::Terminate},
                      TrayQuitCase{"XEmbedMenuQuit", TrayHost::XEmbed, QuitBy::TrayMenu},
                      TrayQuitCase{"XEmbedCtrlQ", TrayHost::XEmbed, QuitBy::CtrlQ}),
    [](const ::testing::TestParamInfo<TrayQuitCase> &param) { return std::string(param.param.name); });

}  // namespace
