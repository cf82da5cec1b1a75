#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace mirrow::engine {
class BinaryMessenger;
}

namespace mirrow::host {
class AppDelegate;
class MainWindow;
}  // namespace mirrow::host

namespace mirrow::e2e {

// One of the outside programs the stack talks to, started for real; it is ready once it printed `readyText`.
class OutsideProgram {
public:
    OutsideProgram() = default;
    ~OutsideProgram();
    OutsideProgram(const OutsideProgram &) = delete;
    OutsideProgram &operator=(const OutsideProgram &) = delete;

    // The output line that held `readyText`, or empty when the program did not get there.
    QString start(const QString &program, const QStringList &arguments, const QString &readyText);
    void kill();
    QProcess &process() { return m_process; }
    // Everything it printed up to the ready line.
    const QByteArray &output() const { return m_output; }

private:
    QProcess m_process;
    QByteArray m_output;
};

// The whole stack in this process, against the fakes over their real sockets: the engine, the host's
// platform plug-ins and its VPN plug-in in a bundle of its own, and the app library with its bootstrap.
// The tunnel back-end is fixed for the process, as in the program, so each mode runs in its own
// executable.
class Stack {
public:
    explicit Stack(bool packetTunnel);
    ~Stack();

    // Starts the fakes and the host, loads the app and waits for its bootstrap to end. Empty on success,
    // else what went wrong.
    QString start();

    // More deployment settings (INI lines) for the start; before start().
    void addDeploymentSettings(const QByteArray &lines) { m_extraSettings += lines; }
    // The session bus at `address` for the start, and the secure storage the program chooses there (the
    // desktop's keyring when one answers), instead of no bus and the encrypted file; before start().
    void useSessionBus(const QString &address) { m_sessionBus = address; }

    bool packetTunnel() const { return m_packetTunnel; }
    QString path(const QString &name) const { return m_root.filePath(name); }
    // The helper's calls so far, by short name.
    QStringList helperCalls() const;
    // Helper mode: where installing puts the helper, and what the service manager's stand-in was told.
    QString installedHelper() const;
    QStringList serviceManagerCalls() const;
    OutsideProgram &helper() { return m_helper; }
    // One command on the fake tunnel's control socket and its answer.
    QJsonObject tunnelControl(const QJsonObject &command) const;
    // The kinds of the fake tunnel's records ("start", "stop", "message").
    QStringList tunnelRecordKinds() const;
    // Signs `file` with the publisher key the host was given (`file`.sig beside it); false when it could not.
    bool signPackage(const QString &file) const;
    // The app's end of the channels.
    engine::BinaryMessenger *appMessenger() const;
    // Notifications the host showed.
    const QStringList &notifications() const { return m_notifications; }

private:
    QString makeBundle();
    // A publisher key of this run, named to the host by the deployment settings.
    QString makePublisherKey();
    // The deployment settings: the publisher key, the fake's public-address services on loopback and the
    // caller's own.
    QString writeDeploymentSettings();

    const bool m_packetTunnel;
    QTemporaryDir m_root;
    QString m_appDir;
    QString m_appex;
    QString m_tunnelSocket;
    OutsideProgram m_service;
    OutsideProgram m_helper;
    OutsideProgram m_tunnel;
    QStringList m_notifications;
    QByteArray m_extraSettings;
    QString m_sessionBus;
    std::unique_ptr<host::AppDelegate> m_delegate;
    std::unique_ptr<host::MainWindow> m_window;
};

}  // namespace mirrow::e2e
