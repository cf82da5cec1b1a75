#include "helper_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "build_info.h"
#include "core/core_library.h"

namespace {

// A stand-in's settings are a handful of short lines.
constexpr qint64 kStandInFileCap = 16 * 1024;

}  // namespace

namespace mirrow::host {

// The installer's settings decide the path, so the rule for it is kept in one place.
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
    // The only field that changes its name on the way: installFolder becomes programFolder.
    settings.programFolder = installFolder;
    settings.socketFolder = socketFolder;
    settings.unitFolder = unitFolder;
    settings.packagedUnitFolder = packagedUnitFolder;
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
    // For an executable in bundle/Contents/MacOS this gives bundle/Contents. cleanPath works on
    // the text alone and resolves no symbolic links.
    const QDir contents(QDir::cleanPath(QDir(executableFolder).filePath(QStringLiteral(".."))));
    const QDir installed(QStringLiteral(MIRROW_INSTALLED_BUNDLE "/Contents"));
    settings.bundledHelper = installed.filePath(QStringLiteral("Library/LaunchServices/") + settings.serviceName);
    settings.bundleInfoFile = contents.filePath(QStringLiteral("Info.json"));
    settings.installScript = installed.filePath(QStringLiteral("Resources/install-helper-service.sh"));
    const QString bundledCore = CoreLibrary::bundledPath(executableFolder);
    // expectedPeerUid still has its default of 0 here.
    settings.coreLibrary = CoreLibrary::pathForHelper(bundledCore, settings.expectedPeerUid);

    // A regular file of a few lines: anything else is not a stand-in's settings.
    const QFileInfo standIn(contents.filePath(QStringLiteral("Resources/") + QLatin1String(kStandInFile)));
    if (!standIn.isFile() || standIn.size() > kStandInFileCap)
        return settings;
    // A stand-in runs from the bundle that names it.
    settings.bundledHelper = contents.filePath(QStringLiteral("Library/LaunchServices/") + settings.serviceName);
    settings.installScript = contents.filePath(QStringLiteral("Resources/install-helper-service.sh"));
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
    // With peerUid=1000 the expected user becomes 1000. A missing key or a text such as "abc"
    // leaves ok false and the uid at 0. clientUid is not touched by the file.
    bool ok = false;
    const uint uid = file.value(QStringLiteral("helper/peerUid")).toUInt(&ok);
    if (ok)
        settings.expectedPeerUid = static_cast<uid_t>(uid);
    // The stand-in runs as its user, who may change what that user owns anyway.
    settings.coreLibrary = CoreLibrary::pathForHelper(bundledCore, settings.expectedPeerUid);
    return settings;
}

}  // namespace mirrow::host
