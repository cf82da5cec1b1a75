#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace mirrow::host::platform {

// When copying the helper goes through the privilege program.
enum class Elevation {
    WhenNeeded,  // only when this process cannot write the install folder itself
    Always,
};

struct HelperInstallerSettings {
    QString source;       // the helper inside the bundle
    QString destination;  // the installed executable
    // Asks the user for an administrator's consent and runs the copy as root (polkit's pkexec).
    QString privilegeProgram = QStringLiteral("pkexec");
    Elevation elevation = Elevation::WhenNeeded;
};

// Why an installation failed.
struct HelperInstallFailure {
    enum class Stage {
        Authorization,  // no way to ask for the privilege at all
        Consent,        // the user cancelled or was refused
        Install,        // the copy itself failed
    };
    Stage stage;
    QString detail;
};

using HelperInstallDone = std::function<void(std::optional<HelperInstallFailure> failure)>;

// Installs the privileged helper: copies it from the bundle to its install path, as root through the
// privilege program where this process may not write there. Never blocks the calling thread.
class HelperInstaller {
public:
    virtual ~HelperInstaller() = default;
    // `done` runs later on `context`'s thread, unless `context` is gone by then.
    virtual void install(const HelperInstallerSettings &settings, QObject *context, HelperInstallDone done) = 0;
};

// The installer that copies files, with the privilege program where needed.
class BlessingInstaller final : public HelperInstaller {
public:
    void install(const HelperInstallerSettings &settings, QObject *context, HelperInstallDone done) override;

    // The folder the copy would create or write into, and whether this process may write it.
    static bool canWriteWithoutPrivilege(const QString &destination);
};

}  // namespace mirrow::host::platform
