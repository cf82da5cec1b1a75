#include <QDir>
#include <QStandardPaths>

#include "platform/folder_paths.h"
#include "platform/platform_registry.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

QString ensured(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    if (!path.isEmpty())
        QDir().mkpath(path);
    return path;
}

class StandardFolderPaths final : public platform::FolderPaths {
public:
    QString applicationSupport() const override { return ensured(QStandardPaths::AppDataLocation); }
    QString documents() const override { return ensured(QStandardPaths::DocumentsLocation); }
    QString temporary() const override { return QDir::tempPath(); }
};

}  // namespace

void registerFolderPaths(engine::PluginRegistrar *)
{
    platform::registry().provide<platform::FolderPaths>(std::make_shared<StandardFolderPaths>());
}

}  // namespace mirrow::host
