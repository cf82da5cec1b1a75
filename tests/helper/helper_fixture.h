#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <map>
#include <memory>

#include "fake_helper.h"
#include "helper/helper_client.h"
#include "helper/helper_clock.h"
#include "helper/helper_settings.h"
#include "platform/user_notification.h"

namespace mirrow::test {

using namespace std::chrono_literals;

// The fake helper on a thread of its own, so it keeps serving while the test's thread waits.
class FakeHelperThread {
public:
    explicit FakeHelperThread(const QString &socketFolder);
    ~FakeHelperThread();

    fake::FakeHelperServer &server() const { return *m_server; }
    bool start();
    void stop();
    void dropConnections();
    void releaseHeld(const QString &method = {});
    // Waits until `count` calls have arrived.
    bool waitForCalls(int count, std::chrono::milliseconds limit = 5s);

private:
    void onServerThread(std::function<void()> action);

    QThread m_thread;
    fake::FakeHelperServer *m_server;
};

// A clock that moves only when the test advances it; timers fire in the order they fall due.
class ManualClock final : public host::HelperClock {
public:
    void schedule(std::chrono::milliseconds delay, QObject *context, std::function<void()> action) override;
    void advance(std::chrono::milliseconds by);
    std::chrono::milliseconds now() const { return m_now; }
    int scheduled() const { return static_cast<int>(m_timers.size()); }

private:
    struct Timer {
        QPointer<QObject> context;
        std::function<void()> action;
    };
    std::chrono::milliseconds m_now{0};
    std::multimap<std::chrono::milliseconds, Timer> m_timers;
};

// Records what would be shown instead of showing it.
class RecordingNotifications final : public host::platform::UserNotificationCenter {
public:
    RecordingNotifications() : UserNotificationCenter(QDBusConnection(QStringLiteral("no-bus"))) {}
    void add(const host::platform::UserNotificationRequest &request) override { shown.append(request); }
    QList<host::platform::UserNotificationRequest> shown;
};

// A unit of the helper's pair ("socket" or "service") as a package ships it: the source tree's template
// with the values filled in that the install script fills in for a helper run where it lies.
QByteArray packagedUnit(const QString &unit, const QString &socket, const QString &unitFolder,
                        const QString &program);

// A temporary world for one test: the helper's socket folder, install and unit folders, the bundled helper
// and a recording stand-in for the service manager, and settings that point at them (with the real install
// script) with the test's own user as the expected peer.
class HelperWorld {
public:
    HelperWorld();

    QString socketFolder() const { return m_root.filePath("run"); }
    QString installFolder() const { return m_root.filePath("install"); }
    QString bundledHelper() const { return m_root.filePath("bundle/com.brindwell.app.helper"); }
    QString installedHelper() const { return QDir(installFolder()).filePath("com.brindwell.app.helper"); }
    // Where the unit pair is written, where a package's would be (none unless a test puts them there), and
    // the service manager's stand-in, which records each call.
    QString unitFolder() const { return m_root.filePath("units"); }
    QString packagedUnitFolder() const { return m_root.filePath("packaged-units"); }
    QString serviceManager() const { return m_root.filePath("systemctl"); }
    QStringList serviceManagerCalls() const;
    QString path(const QString &name) const { return m_root.filePath(name); }

    // The privilege program's stand-in ends with this: it runs the script it was given, with the test's
    // folders and service manager added in place of the script's fixed ones, which are the system's.
    QByteArray execScriptInWorld() const;
    // Puts a file where the installed helper belongs.
    void markInstalled() const;
    // Puts the package's unit pair, as it would run the bundled helper in place, into packagedUnitFolder.
    void layPackagedUnits() const;
    host::HelperSettings settings() const;

private:
    QTemporaryDir m_root;
};

}  // namespace mirrow::test
