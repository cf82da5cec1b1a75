#include "app_loader.h"

#include <QDir>
#include <QLibrary>

namespace mirrow::engine {

AppLoader::AppLoader(QString folder) : m_folder(std::move(folder)) {}

QString AppLoader::libraryPath() const { return QDir(m_folder).filePath(QStringLiteral("libApp.so")); }

bool AppLoader::run(Engine &engine, const QStringList &arguments)
{
    // Kept loaded for the life of the process: the app's widgets and services live in it.
    static QLibrary library;
    library.setFileName(libraryPath());
    if (!library.load()) {
        m_error = library.errorString();
        return false;
    }
    auto entry = reinterpret_cast<AppEntry>(library.resolve(kAppEntrySymbol));
    if (!entry) {
        m_error = QStringLiteral("libApp.so has no entry %1").arg(QLatin1String(kAppEntrySymbol));
        return false;
    }
    entry(&engine, &arguments);
    return true;
}

}  // namespace mirrow::engine
