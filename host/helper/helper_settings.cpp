#include "helper_settings.h"

#include <QDir>

namespace mirrow::host {

QString HelperSettings::installPath() const { return installerSettings().destination(); }

xpc::XpcSettings HelperSettings::xpcSettings() const
{
    xpc::XpcSettings settings;
    settings.socketFolder = socketFolder;
    settings.expectedPeerUid = expectedPeerUid;
    return settings;
}

platform::HelperInstallerSettings HelperSettings::installerSettings() const
{
    platform::HelperInstallerSettings settings;
    settings.source = bundledHelper;
    settings.script = installScript;
    settings.serviceName = serviceName;
    settings.programFolder = installFolder;
    settings.socketFolder = socketFolder;
    settings.unitFolder = unitFolder;
    settings.installRoot = installRoot;
    settings.serviceManager = serviceManager;
    settings.clientUid = clientUid;
    settings.privilegeProgram = privilegeProgram;
    settings.elevation = elevation;
    return settings;
}

HelperSettings HelperSettings::forBundle(const QString &executableFolder)
{
    HelperSettings settings;
    const QDir contents(QDir::cleanPath(QDir(executableFolder).filePath(QStringLiteral(".."))));
    settings.bundledHelper = contents.filePath(QStringLiteral("Library/LaunchServices/") + settings.serviceName);
    settings.bundleInfoFile = contents.filePath(QStringLiteral("Info.json"));
    settings.installScript = contents.filePath(QStringLiteral("Resources/install-helper-service.sh"));
    return settings;
}

HelperSettings HelperSettings::withEnvironment(const QProcessEnvironment &environment) const
{
    HelperSettings settings = *this;
    if (const QString folder = environment.value(QStringLiteral("MIRROW_HELPER_SOCKET_DIR")); !folder.isEmpty())
        settings.socketFolder = folder;
    if (const QString folder = environment.value(QStringLiteral("MIRROW_HELPER_INSTALL_DIR")); !folder.isEmpty())
        settings.installFolder = folder;
    if (const QString root = environment.value(QStringLiteral("MIRROW_HELPER_INSTALL_ROOT")); !root.isEmpty())
        settings.installRoot = root;
    if (const QString manager = environment.value(QStringLiteral("MIRROW_HELPER_SERVICE_MANAGER")); !manager.isEmpty())
        settings.serviceManager = manager;
    bool ok = false;
    const uint uid = environment.value(QStringLiteral("MIRROW_HELPER_PEER_UID")).toUInt(&ok);
    if (ok)
        settings.expectedPeerUid = static_cast<uid_t>(uid);
    return settings;
}

}  // namespace mirrow::host
