#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace mirrow::test {

// A session bus of the test's own.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            return;
        m_daemon.start(daemon, {"--session", "--nofork", "--print-address"});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            return;
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus("service");
        QDBusConnection::disconnectFromBus("client");
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    QString address;

private:
    QProcess m_daemon;
};

// A virtual X display of the test's own, for a daemon that will not start without one.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            return;
        // -displayfd 1: the server picks a free display and prints its number once it accepts clients.
        m_server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        if (!m_server.waitForStarted(5000) || !m_server.waitForReadyRead(10000))
            return;
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            name = ":" + QString::fromLatin1(number);
    }
    ~PrivateDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
    QString name;

private:
    QProcess m_server;
};

// A bus and a display of the test's own, for a program that shows a tray icon on an X desktop.
struct PrivateDesktop {
    PrivateBus bus;
    PrivateDisplay display;

    // Why the desktop could not be made (the test skips), or empty.
    QString missing() const
    {
        if (bus.address.isEmpty())
            return QStringLiteral("no dbus-daemon (scripts/install-deps.sh)");
        if (display.name.isEmpty())
            return QStringLiteral("no Xvfb (scripts/install-deps.sh)");
        return {};
    }
    // Points a program started with `environment` at this bus and display, on Qt's X11 platform.
    void pointAt(QProcessEnvironment &environment) const
    {
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
        environment.insert("DISPLAY", display.name);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("WAYLAND_DISPLAY");
    }
};

}  // namespace mirrow::test
