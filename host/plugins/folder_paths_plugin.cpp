/*
 * Answers where the app may keep its files: each path comes from Qt's standard locations, and all
 * but the temporary folder are created on the way out.
 */
#include <QDir>
#include <QStandardPaths>

#include "files/private_files.h"
#include "platform/folder_paths.h"
#include "platform/platform_registry.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

QString ensured(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    // An empty path means Qt knows no such location; it is passed on as it is, so callers must be
    // ready for an empty string.
    if (!path.isEmpty())
        QDir().mkpath(path);
    return path;
}

// The program's own data folder holds what it keeps about its user: owner-only.
QString ensuredPrivate(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    if (!path.isEmpty())
        files::ensurePrivateFolder(path);
    return path;
}

class StandardFolderPaths final : public platform::FolderPaths {
public:
    // AppDataLocation ends in the organization and application names, so these must be set before
    // the first call.
    QString applicationSupport() const override { return ensuredPrivate(QStandardPaths::AppDataLocation); }
    QString documents() const override { return ensured(QStandardPaths::DocumentsLocation); }
    QString temporary() const override { return QDir::tempPath(); }
    QString downloads() const override { return ensured(QStandardPaths::DownloadLocation); }
};

}  // namespace

void registerFolderPaths(engine::PluginRegistrar *)
{
    platform::registry().provide<platform::FolderPaths>(std::make_shared<StandardFolderPaths>());
}

}  // namespace mirrow::host
