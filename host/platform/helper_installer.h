#pragma once

#include <sys/types.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mirrow::host::platform {

// When the install script goes through the privilege program.
enum class Elevation {
    WhenNeeded,  // only when this process cannot write the folders the script writes
    Always,
};

// How the helper becomes a system service for this user: the bundle's install script writes the drop-ins
// that name the client (serviceName.socket.d/ and serviceName.service.d/client-<uid>.conf in the unit
// folder) for the systemd unit pair named after the service (a socket unit listening on
// socketFolder/serviceName.sock and the service that runs the helper as root). Where a package installed
// that pair for the installation's helper (packagedUnitFolder) it runs the helper in place; otherwise the
// script copies the helper into the program folder and writes the pair into the unit folder. Then it reloads
// the service manager and enables the socket; a reinstall restarts the service.
//
// Run through the privilege program the script is told only the helper, the service name and the client:
// it uses its own fixed folders and the system's service manager, so nothing this process was given
// decides what root writes or runs. The folders and the service manager below reach the script only when
// it runs as this process's user (tests and the demo install into folders of their own that way).
struct HelperInstallerSettings {
    QString source;  // the helper inside the bundle
    QString script;  // the bundle's install script
    QString serviceName;
    QString programFolder = QStringLiteral("/usr/local/libexec/mirrowvpn");
    QString socketFolder;
    QString unitFolder = QStringLiteral("/etc/systemd/system");
    // Where a package's units are looked for.
    QString packagedUnitFolder = QStringLiteral("/usr/lib/systemd/system");
    // Every folder above lies under this one ("/" on a real machine, a temporary folder in tests).
    QString installRoot = QStringLiteral("/");
    // The service manager's command: systemctl, or in tests a stand-in that records its calls.
    QString serviceManager = QStringLiteral("systemctl");
    // The user whose host the helper serves: only that user may open the socket.
    uid_t clientUid = 0;
    // Asks for an administrator's consent and runs the script as root (polkit's pkexec), once for every
    // privileged step. An absolute path: a bare name is refused, never looked up in PATH.
    QString privilegeProgram = QStringLiteral("/usr/bin/pkexec");
    Elevation elevation = Elevation::WhenNeeded;

    // `folder` under the install root.
    QString underRoot(const QString &folder) const;
    // The file whose presence shows the helper installed: its copy in the program folder, where the script
    // copied it; else (a package's units run it in place) the socket's drop-in that names this client, the
    // last file the script writes.
    QString destination() const;
    // The script's arguments through the privilege program: the helper, the name and the client only.
    QStringList privilegedArguments() const;
    // The script's arguments when it runs as this user: those and the folders and service manager above.
    QStringList scriptArguments() const;
};

// Why an installation failed.
struct HelperInstallFailure {
    enum class Stage {
        Authorization,  // no way to ask for the privilege at all
        Consent,        // the user cancelled or was refused
        Install,        // the installation itself failed
    };
    Stage stage;
    QString detail;
};

using HelperInstallDone = std::function<void(std::optional<HelperInstallFailure> failure)>;

// Installs the privileged helper. Never blocks the calling thread.
class HelperInstaller {
public:
    virtual ~HelperInstaller() = default;
    // `done` runs later on `context`'s thread, unless `context` is gone by then.
    virtual void install(const HelperInstallerSettings &settings, QObject *context, HelperInstallDone done) = 0;
};

// The installer that runs the bundle's install script, through the privilege program where needed.
class BlessingInstaller final : public HelperInstaller {
public:
    void install(const HelperInstallerSettings &settings, QObject *context, HelperInstallDone done) override;

    // Whether this process may create or write `folder` itself.
    static bool canWriteWithoutPrivilege(const QString &folder);
};

}  // namespace mirrow::host::platform
