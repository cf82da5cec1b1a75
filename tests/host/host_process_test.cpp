#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include <unistd.h>
#include <xcb/xcb.h>

#include "support/loopback_deployment.h"
#include "support/private_desktop.h"
#include "support/run_task.h"
#include "support/stand_in_helper.h"
#include "support/status_notifier_watcher.h"

// The real MirrowVPN binary, started as a user would, on the offscreen platform.
namespace {

// The fake helper lies beside the other tools; the product's bundle carries none.
QString helperBinary() { return QStringLiteral(MIRROW_TOOLS_DIR "/fake-helper"); }

void ownerOnly(const QString &folder)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The program in a bundle of the test's own, whose stand-in file names the test's helper folders: the
// build's bundle with its executables copied (a program finds its bundle where its executable really lies)
// and everything else linked.
QString hostBinary(const QTemporaryDir &home)
{
    const QDir build(QStringLiteral(MIRROW_BUNDLE_DIR "/Contents"));
    const QString contents = home.filePath("bundle/Contents");
    const QString program = contents + "/MacOS/MirrowVPN";
    if (QFile::exists(program))
        return program;
    QDir().mkpath(contents);
    for (const QString &entry : build.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry == "MacOS" || entry == "Resources") {
            QDir().mkpath(contents + "/" + entry);
            const QDir folder(build.filePath(entry));
            for (const QFileInfo &file : folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString to = contents + "/" + entry + "/" + file.fileName();
                const bool copied = file.isExecutable() && file.isFile() && !file.fileName().endsWith(".so")
                                        ? QFile::copy(file.filePath(), to)
                                        : QFile::link(file.filePath(), to);
                EXPECT_TRUE(copied) << to.toStdString();
            }
        } else {
            EXPECT_TRUE(QFile::link(build.filePath(entry), contents + "/" + entry)) << entry.toStdString();
        }
    }
    EXPECT_TRUE(mirrow::test::writeStandInHelper(contents, {home.filePath("helper-run"), {}, home.filePath("helper-install")}));
    return program;
}

// Reads what a process printed until `text` shows up or the limit passes.
bool waitForOutput(QProcess &process, QByteArray &output, const QByteArray &text, int limitMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!output.contains(text) && clock.elapsed() < limitMs) {
        process.waitForReadyRead(100);
        output += process.readAll();
    }
    return output.contains(text);
}

QProcessEnvironment isolatedEnvironment(const QTemporaryDir &home)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    // The service is one nobody answers on this machine's loopback: nothing leaves it, not even a name
    // lookup of the service's hosts.
    env.insert("MIRROW_FAKE_SERVICE_URL", QStringLiteral("http://%1").arg(mirrow::test::kNobodyOnLoopback));
    // So are the public-address services, which a start from scratch asks.
    if (mirrow::test::writeLoopbackDeployment(QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/Resources/deployment.ini"),
                                              home.filePath("deployment.ini")))
        env.insert("MIRROW_SETTINGS", home.filePath("deployment.ini"));
    else
        ADD_FAILURE() << "no deployment settings for the test's start";
    // Each test has its own runtime folder, so no program of another test (or of the user) answers there.
    ownerOnly(home.filePath("run"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    // The helper of these tests runs as the user, from folders of the test.
    ownerOnly(home.filePath("helper-run"));
    ownerOnly(home.filePath("helper-install"));
    // Installed already: the start-up reaches an installed helper, and never installs one itself.
    QFile installed(home.filePath("helper-install/com.brindwell.app.helper"));
    if (installed.open(QIODevice::WriteOnly))
        installed.write("installed");
    return env;
}

QStringList helperCalls(const QTemporaryDir &home)
{
    QStringList methods;
    QFile log(home.filePath("helper-calls.jsonl"));
    if (log.open(QIODevice::ReadOnly))
        for (const QByteArray &line : log.readAll().split('\n'))
            if (!line.isEmpty())
                methods.append(QJsonDocument::fromJson(line).object().value("method").toString());
    return methods;
}

// The program in helper mode with the fake helper beside it, once its start-up reached the helper.
struct RunningProgram {
    explicit RunningProgram(const QStringList &helperArguments)
    {
        helper.start(helperBinary(), QStringList{"--socket-dir", home.filePath("helper-run"), "--log",
                                                 home.filePath("helper-calls.jsonl")} +
                                         helperArguments);
        host.setProcessEnvironment(isolatedEnvironment(home));
        host.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~RunningProgram()
    {
        for (QProcess *process : {&host, &helper}) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    bool start()
    {
        // The program looks for the helper once at its start: the helper listens before that.
        QByteArray helperOutput;
        if (!helper.waitForStarted(5000) || !waitForOutput(helper, helperOutput, "listening on"))
            return false;
        host.start(hostBinary(home), {});
        if (!host.waitForStarted(5000))
            return false;
        for (int i = 0; i < 200 && !helperCalls(home).contains("access"); ++i) {
            host.waitForReadyRead(100);
            output += host.readAll();
        }
        return helperCalls(home).contains("access");
    }

    QTemporaryDir home;
    QProcess helper;
    QProcess host;
    QByteArray output;
};

TEST(HostProcess, UninstallDriverEndsAtOnceWithoutStarting)
{
    QTemporaryDir home;
    QProcess host;
    host.setProcessEnvironment(isolatedEnvironment(home));
    host.start(hostBinary(home), {"--uninstallDriver"});
    ASSERT_TRUE(host.waitForFinished(10000));
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(home.filePath("data/Quenlark/MirrowVPN/logs.txt")))
        << "no bootstrap may run before the process ends";
}

TEST(HostProcess, StartsTheAppAndRunsTheBootstrapToTheEnd)
{
    QTemporaryDir home;
    QProcess host;
    host.setProcessEnvironment(isolatedEnvironment(home));
    host.start(hostBinary(home), {});
    ASSERT_TRUE(host.waitForStarted(5000));

    const QString log = home.filePath("data/Quenlark/MirrowVPN/logs.txt");
    QString content;
    for (int i = 0; i < 100 && !content.contains("r()e"); ++i) {
        host.waitForFinished(100);
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            content = QString::fromUtf8(file.readAll());
    }
    host.kill();
    host.waitForFinished(5000);
    EXPECT_TRUE(content.contains("r()e")) << content.toStdString() << host.readAllStandardError().toStdString();
}

TEST(HostProcess, ASecondLaunchShowsTheRunningProgramAndEnds)
{
    RunningProgram program({});
    ASSERT_TRUE(program.start()) << program.output.toStdString();

    QProcess second;
    second.setProcessEnvironment(isolatedEnvironment(program.home));
    second.start(hostBinary(program.home), {"--lang=en"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().contains("handed over to the running program"));

    EXPECT_TRUE(waitForOutput(program.host, program.output, "opened again by a later launch"))
        << program.output.toStdString();
    EXPECT_EQ(program.host.state(), QProcess::Running) << "the first program keeps running";
}

// Quitting in helper mode asks the helper to exit and waits for it, but the program ends within 15 s of the
// request, its own end included.
struct QuitCase {
    const char *name;
    QStringList helperArguments;
    int shortestMs;  // the program really waited for the helper
    int longestMs;
};

class HostQuit : public ::testing::TestWithParam<QuitCase> {};

TEST_P(HostQuit, EndsWhenTheHelperHasExitedOrAfterFifteenSeconds)
{
    const QuitCase &c = GetParam();
    RunningProgram program(c.helperArguments);
    ASSERT_TRUE(program.start()) << program.output.toStdString();

    QElapsedTimer clock;
    clock.start();
    program.host.terminate();  // what the desktop sends at logout
    ASSERT_TRUE(program.host.waitForFinished(30000)) << "the program ended";
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(program.host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.host.exitCode(), 0);
    EXPECT_GE(elapsed, c.shortestMs);
    EXPECT_LE(elapsed, c.longestMs);
    EXPECT_TRUE(helperCalls(program.home).contains("exitHelperWithCompletion")) << "the helper was asked to exit";
}

INSTANTIATE_TEST_SUITE_P(
    HelperMode, HostQuit,
    ::testing::Values(QuitCase{"HelperAnswers", {}, 0, 10000},
                      QuitCase{"SilentHelper", {"--silent", "exitHelperWithCompletion"}, 14000, 15000},
                      // The start-up's own readiness run is still waiting when the quit comes.
                      QuitCase{"HelperSilentToEverything",
                               {"--silent", "exitHelperWithCompletion", "--silent", "getVersionWithCompletion",
                                "--silent", "access"},
                               14000, 15000}),
    [](const ::testing::TestParamInfo<QuitCase> &param) { return std::string(param.param.name); });

}  // namespace

namespace {

// The start-up benchmark's hook: the program prints its ready marker at the first frame of its root view
// and, asked to, ends there by itself.
TEST(HostProcess, TheBenchmarkHookEndsTheProgramAfterItsFirstFrame)
{
    QTemporaryDir home;
    QProcess host;
    auto env = isolatedEnvironment(home);
    env.insert("MIRROW_BENCH_EXIT_AFTER_FIRST_FRAME", "1");
    host.setProcessEnvironment(env);
    host.start(hostBinary(home), {});
    ASSERT_TRUE(host.waitForFinished(60000)) << "the program did not end after its first frame";
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_TRUE(host.readAllStandardOutput().contains("MirrowVPN: ready"));
}

}  // namespace

namespace {

using namespace std::chrono_literals;
namespace test = mirrow::test;

// Plays an XEmbed tray on the virtual display: it owns the tray selection and announces itself as the
// manager, as a panel does, so Qt docks its icon as a window of its own. Docking requests are left unanswered:
// the icon window exists either way, and that is what must go before the application object.
class XEmbedTray {
public:
    explicit XEmbedTray(const QString &display)
    {
        m_connection = xcb_connect(display.toLatin1().constData(), &m_screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < m_screenNumber; ++i)
            xcb_screen_next(&screens);
        xcb_screen_t *screen = screens.data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(m_screenNumber);
        const xcb_atom_t selection = atom(name);
        xcb_set_selection_owner(m_connection, m_window, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = screen->root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = m_window;
        xcb_send_event(m_connection, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&manager));
        xcb_flush(m_connection);
        xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr);
        m_owned = owner && owner->owner == m_window;
        free(owner);
    }
    ~XEmbedTray()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    bool owned() const { return m_owned; }

private:
    xcb_atom_t atom(const QByteArray &name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }

    xcb_connection_t *m_connection = nullptr;
    int m_screenNumber = 0;
    xcb_window_t m_window = 0;
    bool m_owned = false;
};

// The object path of the tray item's menu, asked of the item over the bus; empty when it has none.
QString trayMenuPath(QDBusConnection &bus, const QString &item)
{
    QDBusMessage get = QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage reply = bus.call(get, QDBus::BlockWithGui, 5000);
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
    QDBusMessage layout = QDBusMessage::createMethodCall(item, trayMenuPath(bus, item), "com.canonical.dbusmenu", "GetLayout");
    layout << 0 << -1 << QStringList{QStringLiteral("label")};
    const QDBusMessage reply = bus.call(layout, QDBus::BlockWithGui, 5000);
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
    bus.call(event, QDBus::BlockWithGui, 5000);
}

// The fake service with its public-address services, and deployment settings that name them, so that a
// program that runs for a while asks nothing of an outside host.
struct LoopbackService {
    explicit LoopbackService(const QTemporaryDir &home)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(MIRROW_TOOLS_DIR "/fake-service"),
                      {"--port", "0", "--public-ip-ca", home.filePath("public-ip-ca.pem")});
        QByteArray output;
        if (!process.waitForStarted(5000) || !waitForOutput(process, output, "public address STUN on"))
            return;
        while (!output.endsWith('\n') && process.waitForReadyRead(1000))
            output += process.readAll();
        QByteArray base, stun;
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("fake-service listening on "))
                url = QString::fromUtf8(line.mid(26).trimmed());
            if (const qsizetype at = line.indexOf("public address services on "); at >= 0)
                base = line.mid(at + 27).trimmed();
            if (const qsizetype at = line.indexOf("public address STUN on "); at >= 0)
                stun = line.mid(at + 23).trimmed();
        }
        settings = home.filePath("deployment.ini");
        QFile file(settings);
        if (url.isEmpty() || base.isEmpty() || stun.isEmpty() || !file.open(QIODevice::WriteOnly))
            return;
        file.write("[publicIp]\necho_url=" + base + "/echo\ncountry_url=" + base + "\nsummary_url=" + base +
                   "/json\nstun_servers=" + stun + "\n[tls]\nextraRootsFile=" +
                   home.filePath("public-ip-ca.pem").toUtf8() + "\n");
    }
    ~LoopbackService()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    bool ready() const { return !url.isEmpty() && QFile::exists(settings); }

    QProcess process;
    QString url;
    QString settings;
};

// A quit with the tray icon up ends the program cleanly, whichever tray shows it and whichever way the quit
// is asked for: the tray icon, its menu and its window go before the application object does.
enum class TrayHost { StatusNotifier, XEmbed };
enum class QuitBy { Terminate, TrayMenu };
struct TrayQuitCase {
    const char *name;
    TrayHost tray;
    QuitBy by;
};

class HostQuitWithTray : public ::testing::TestWithParam<TrayQuitCase> {};

TEST_P(HostQuitWithTray, EndsWithExitCodeZero)
{
    const TrayQuitCase &c = GetParam();
    test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon (scripts/install-deps.sh)";
    test::PrivateDisplay display;
    if (display.name.isEmpty())
        GTEST_SKIP() << "no Xvfb (scripts/install-deps.sh)";
    QDBusConnection watcherBus = QDBusConnection::connectToBus(bus.address, "service");
    ASSERT_TRUE(watcherBus.isConnected());
    test::StatusNotifierWatcher watcher;
    std::optional<XEmbedTray> xembed;
    if (c.tray == TrayHost::StatusNotifier) {
        ASSERT_TRUE(watcher.serveOn(watcherBus));
    } else {
        xembed.emplace(display.name);
        ASSERT_TRUE(xembed->owned()) << "the stand-in tray owns the tray selection";
    }

    RunningProgram program({});
    LoopbackService service(program.home);
    ASSERT_TRUE(service.ready()) << "the fake service started";
    QProcessEnvironment environment = program.host.processEnvironment();
    environment.insert("MIRROW_FAKE_SERVICE_URL", service.url);
    environment.insert("MIRROW_SETTINGS", service.settings);
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
    environment.insert("DISPLAY", display.name);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("WAYLAND_DISPLAY");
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

    if (c.by == QuitBy::Terminate) {
        program.host.terminate();  // what the desktop sends at logout
    } else {
        int quit = 0;
        // The menu gets its items once the app's tray controller has set it up.
        test::spinUntil([&] { return (quit = trayMenuItem(watcherBus, watcher.registered.first(), "Quit")) != 0; }, 20s);
        ASSERT_NE(quit, 0) << "the tray menu has a Quit item";
        clickTrayMenuItem(watcherBus, watcher.registered.first(), quit);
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
                      TrayQuitCase{"XEmbedTerminate", TrayHost::XEmbed, QuitBy::Terminate}),
    [](const ::testing::TestParamInfo<TrayQuitCase> &param) { return std::string(param.param.name); });

}  // namespace

