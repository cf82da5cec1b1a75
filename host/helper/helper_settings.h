#pragma once

#include <sys/types.h>
#include <unistd.h>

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
    // Where the helper is copied (installFolder/serviceName, under installRoot, a root-owned program folder)
    // when no package's units run it in place. It is installed, on a user's connect, when neither that copy
    // nor the drop-in naming this user is there (installPath).
    QString installFolder = QStringLiteral("/usr/local/libexec/mirrowvpn");
    // The helper listens on socketFolder/serviceName.sock (its systemd socket unit); the folder is root's
    // and only root writes it.
    QString socketFolder = QStringLiteral("/run/com.brindwell.app.helper");
    // Where the service's unit pair and the drop-ins naming its user are written, and the service manager
    // told of them.
    QString unitFolder = QStringLiteral("/etc/systemd/system");
    // Where a package's unit pair is looked for.
    QString packagedUnitFolder = QStringLiteral("/usr/lib/systemd/system");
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
    // The core library every helper call names: one that nobody but root (or the stand-in helper's user)
    // can change.
    QString coreLibrary;
    // By absolute path only: never looked up in the user's PATH.
    QString privilegeProgram = QStringLiteral("/usr/bin/pkexec");
    platform::Elevation elevation = platform::Elevation::WhenNeeded;
    HelperTimeouts timeouts;
    // What runs the time-outs; none means Qt's timers.
    std::shared_ptr<HelperClock> clock;

    HelperClock &timer() const { return clock ? *clock : *HelperClock::system(); }
    QString installPath() const;
    xpc::XpcSettings xpcSettings() const;
    platform::HelperInstallerSettings installerSettings() const;

    // The settings of the program whose executable lies in `executableFolder` (bundle/Contents/MacOS): the
    // defaults, unless the bundle carries a stand-in helper (see kStandInFile). Without one, the helper
    // installed and its install script are the root-owned installation's, wherever this program runs from:
    // through pkexec the script installs nothing else.
    static HelperSettings forBundle(const QString &executableFolder);

    // A bundle of the demo's or a test's own names, in Contents/Resources/<this>, a stand-in helper that runs
    // as the user: its [helper] keys socketFolder, peerUid, installRoot, installFolder, unitFolder and
    // serviceManager replace the defaults. The product's bundle has no such file, and nothing is ever taken
    // from the environment: whoever can add a file to the bundle can change its programs anyway. With a
    // folder of the user's own the install script runs as the user; a privileged install passes the
    // script none of these.
    static constexpr const char *kStandInFile = "stand-in-helper.ini";
};

}  // namespace mirrow::host
