/*
 * Runs the uninstall routine of the driver library in a given folder, and finds the running
 * executable's folder through /proc.
 */
#include "driver_uninstall.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <cstdint>

namespace mirrow::engine {

void uninstallDriverFrom(const QString &folder)
{
    QLibrary driver(QDir(folder).filePath(QString::fromLatin1(kDriverLibraryName)));
    if (!driver.load())
        return;
    using UninstallRoutine = std::int32_t (*)();
    if (auto routine = reinterpret_cast<UninstallRoutine>(driver.resolve("op_uninstall_driver")))
        static_cast<void>(routine());
    driver.unload();
}

// canonicalPath follows the link and leaves out the file name, so this is the folder.
QString executableFolderOfProcess() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(); }

}  // namespace mirrow::engine
