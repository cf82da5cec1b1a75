#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QProcessEnvironment>
#include <QString>
#include <chrono>
#include <memory>

#include "helper_clock.h"
#include "platform/helper_installer.h"
#include "platform/xpc_connection.h"
#include "zpq_helper_methods.h"

namespace mirrow::host {

// How long the host waits for the helper. Tests shorten them; the product uses the defaults.
struct HelperTimeouts {
    // The installed helper's build must arrive within this.
    std::chrono::milliseconds versionCheck{std::chrono::seconds(5)};
    // A readiness run (access and core initialisation) gives up after this.
    std::chrono::milliseconds readiness{std::chrono::seconds(12)};
    // Waiters are released this long after the remembered settings went out, answered or not.
    std::chrono::milliseconds replayRelease{std::chrono::seconds(10)};
    // A reconnection after the helper was lost gives up after this.
    std::chrono::milliseconds reconnect{std::chrono::seconds(30)};
    // At quit the program waits this long for the helper to exit.
    std::chrono::milliseconds quit{std::chrono::seconds(15)};
};

// Where the helper lives and how it is reached.
struct HelperSettings {
    QString serviceName = QString(kHelperServiceName);
    // The installed executable is installFolder/serviceName (under installRoot), a root-owned program
    // folder; it is installed, on a user's connect, when missing.
    QString installFolder = QStringLiteral("/usr/local/libexec/mirrowvpn");
    // The helper listens on socketFolder/serviceName.sock (its systemd socket unit); the folder is root's
    // and only root writes it.
    QString socketFolder = QStringLiteral("/run/com.brindwell.app.helper");
    // Where the service's unit pair is written, and the service manager told of it.
    QString unitFolder = QStringLiteral("/etc/systemd/system");
    QString serviceManager = QStringLiteral("systemctl");
    // Every installed path lies under this folder: "/" on a machine, a temporary folder in tests.
    QString installRoot = QStringLiteral("/");
    // The user the helper must run as.
    uid_t expectedPeerUid = 0;
    // The user the installed service serves (this process's user).
    uid_t clientUid = ::getuid();
    // The helper inside the bundle, which installing copies, and the script that installs it.
    QString bundledHelper;
    QString installScript;
    // The bundle's information file with the expected helper build.
    QString bundleInfoFile;
    QString privilegeProgram = QStringLiteral("pkexec");
    platform::Elevation elevation = platform::Elevation::WhenNeeded;
    HelperTimeouts timeouts;
    // What runs the time-outs; none means Qt's timers.
    std::shared_ptr<HelperClock> clock;

    HelperClock &timer() const { return clock ? *clock : *HelperClock::system(); }
    QString installPath() const;
    xpc::XpcSettings xpcSettings() const;
    platform::HelperInstallerSettings installerSettings() const;

    // The defaults for a program whose executable lies in `executableFolder` (bundle/Contents/MacOS).
    static HelperSettings forBundle(const QString &executableFolder);
    // Deployment overrides: MIRROW_HELPER_SOCKET_DIR, MIRROW_HELPER_INSTALL_DIR, MIRROW_HELPER_INSTALL_ROOT,
    // MIRROW_HELPER_SERVICE_MANAGER and MIRROW_HELPER_PEER_UID (the demo runs its helper as the user, from
    // folders of its own, and installs into a folder of its own with a service manager that does nothing).
    HelperSettings withEnvironment(const QProcessEnvironment &environment) const;
};

}  // namespace mirrow::host
