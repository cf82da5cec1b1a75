#include "helper_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// A stand-in's settings are a handful of short lines.
constexpr qint64 kStandInFileCap = 16 * 1024;

}  // namespace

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

    // A regular file of a few lines: anything else is not a stand-in's settings.
    const QFileInfo standIn(contents.filePath(QStringLiteral("Resources/") + QLatin1String(kStandInFile)));
    if (!standIn.isFile() || standIn.size() > kStandInFileCap)
        return settings;
    const QSettings file(standIn.filePath(), QSettings::IniFormat);
    const auto replace = [&file](const char *key, QString &value) {
        const QString given = file.value(QStringLiteral("helper/") + QLatin1String(key)).toString();
        if (!given.isEmpty())
            value = given;
    };
    replace("socketFolder", settings.socketFolder);
    replace("installRoot", settings.installRoot);
    replace("installFolder", settings.installFolder);
    replace("unitFolder", settings.unitFolder);
    replace("serviceManager", settings.serviceManager);
    bool ok = false;
    const uint uid = file.value(QStringLiteral("helper/peerUid")).toUInt(&ok);
    if (ok)
        settings.expectedPeerUid = static_cast<uid_t>(uid);
    return settings;
}

}  // namespace mirrow::host
