/*
 * Builds the surroundings that helper tests run in: a fake helper server on a thread of its own, a
 * clock moved by hand and a temporary folder tree in place of the system's. Work on the server is
 * mostly posted to its thread and waited for, so a test can treat it as a plain call. The settings
 * made here point a client at that tree, while the install script and unit templates come from the
 * source tree.
 */
#include "helper_fixture.h"

#include <QFileInfo>

#include "support/run_task.h"

namespace mirrow::test {

// The server has no parent, as moveToThread requires, and gets its script while this thread still
// owns it.
FakeHelperThread::FakeHelperThread(const QString &socketFolder) : m_server(new fake::FakeHelperServer(socketFolder))
{
    m_server->setScript({QStringLiteral("1.2.0"), QStringLiteral("12")});
    m_server->moveToThread(&m_thread);
    m_thread.start();
}

FakeHelperThread::~FakeHelperThread()
{
    // Deleted on its own thread while that thread's event loop still runs; after quit() the
    // blocking call would have nobody to run it.
    onServerThread([this] { delete m_server; });
    m_thread.quit();
    m_thread.wait();
}

void FakeHelperThread::onServerThread(std::function<void()> action)
{
    // Blocks until the action has run, which is why callers may capture locals by reference.
    // Calling it from the server's own thread would deadlock.
    QMetaObject::invokeMethod(m_server, std::move(action), Qt::BlockingQueuedConnection);
}

bool FakeHelperThread::start()
{
    bool started = false;
    onServerThread([&] { started = m_server->start(); });
    return started;
}

void FakeHelperThread::stop()
{
    onServerThread([this] { m_server->stop(); });
}

void FakeHelperThread::dropConnections()
{
    onServerThread([this] { m_server->dropConnections(); });
}

void FakeHelperThread::releaseHeld(const QString &method)
{
    onServerThread([this, method] { m_server->releaseHeld(method); });
}

bool FakeHelperThread::waitForCalls(int count, std::chrono::milliseconds limit)
{
    // Compares the size of the whole call list, so to wait for one more after three, pass 4.
    return spinUntil([&] { return m_server->calls().size() >= count; }, limit);
}

void ManualClock::schedule(std::chrono::milliseconds delay, QObject *context, std::function<void()> action)
{
    // Stored under its absolute due time. Nothing runs here, even with a delay of zero; advance()
    // does that.
    m_timers.emplace(m_now + delay, Timer{context, std::move(action)});
}

// Runs due timers in time order, with the clock set to each one's due time. From 0 with timers at
// 100 and 300, advance(250) runs the first at 100 and ends at 250; if that action schedules
// another 50 later, it runs at 150 in the same call.
void ManualClock::advance(std::chrono::milliseconds by)
{
    const auto until = m_now + by;
    while (!m_timers.empty() && m_timers.begin()->first <= until) {
        // Taken out before it runs, as the action may schedule timers and so change the map.
        auto next = m_timers.extract(m_timers.begin());
        m_now = next.key();
        if (next.mapped().context)
            next.mapped().action();
    }
    m_now = until;
}

QByteArray packagedUnit(const QString &unit, const QString &socket, const QString &unitFolder,
                        const QString &program)
{
    QFile source(QStringLiteral(MIRROW_SOURCE_DIR "/packaging/systemd/helper.%1.in").arg(unit));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(source.readAll());
    text.replace(QLatin1String("@NAME@"), QString(host::kHelperServiceName))
        .replace(QLatin1String("@SOCKET@"), socket)
        .replace(QLatin1String("@UNIT_DIR@"), unitFolder)
        .replace(QLatin1String("@PROGRAM@"), program);
    return text.toUtf8();
}

HelperWorld::HelperWorld()
{
    QDir root(m_root.path());
    root.mkpath("run");
    ::chmod(QFile::encodeName(socketFolder()).constData(), 0700);
    root.mkpath("bundle");
    QFile helper(bundledHelper());
    if (helper.open(QIODevice::WriteOnly))
        helper.write("#!/bin/sh\n# the helper inside the bundle\n");
    QFile manager(serviceManager());
    if (manager.open(QIODevice::WriteOnly)) {
        // Each call appends its arguments as one line, which serviceManagerCalls() splits again.
        manager.write("#!/bin/sh\necho \"$*\" >> '" + m_root.filePath("systemctl-calls").toUtf8() + "'\n");
        // Closed before use: the text must be on disk, and Linux refuses to execute a file still
        // open for writing.
        manager.close();
        manager.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

QStringList HelperWorld::serviceManagerCalls() const
{
    QFile calls(m_root.filePath("systemctl-calls"));
    if (!calls.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts);
}

QByteArray HelperWorld::execScriptInWorld() const
{
    // The caller's own command and arguments come first, then the options that keep it inside this
    // world. The paths stand in single quotes, so they must not contain one.
    return "exec \"$@\" --program-dir '" + installFolder().toUtf8() + "' --unit-dir '" + unitFolder().toUtf8() +
           "' --package-unit-dir '" + packagedUnitFolder().toUtf8() + "' --socket-dir '" +
           socketFolder().toUtf8() + "' --systemctl '" + serviceManager().toUtf8() + "'";
}

void HelperWorld::markInstalled() const
{
    QDir().mkpath(installFolder());
    QFile file(installedHelper());
    if (file.open(QIODevice::WriteOnly))
        file.write("installed");
}

void HelperWorld::layPackagedUnits() const
{
    QDir().mkpath(packagedUnitFolder());
    const QString name(host::kHelperServiceName);
    for (const char *unit : {"socket", "service"}) {
        QFile file(QDir(packagedUnitFolder()).filePath(name + "." + QLatin1String(unit)));
        if (file.open(QIODevice::WriteOnly))
            file.write(packagedUnit(unit, QDir(socketFolder()).filePath(name + ".sock"), unitFolder(),
                                    QFileInfo(bundledHelper()).canonicalFilePath()));
    }
}

host::HelperSettings HelperWorld::settings() const
{
    host::HelperSettings settings;
    settings.installFolder = installFolder();
    settings.socketFolder = socketFolder();
    // The fake runs as the same user as the test, so that is the peer to expect.
    settings.expectedPeerUid = ::getuid();
    settings.bundledHelper = bundledHelper();
    settings.installScript = QStringLiteral(MIRROW_SOURCE_DIR "/packaging/install-helper-service.sh");
    settings.unitFolder = unitFolder();
    settings.packagedUnitFolder = packagedUnitFolder();
    settings.serviceManager = serviceManager();
    settings.bundleInfoFile = m_root.filePath("bundle/Info.json");
    return settings;
}

}  // namespace mirrow::test
