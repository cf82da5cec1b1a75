/*
 * Finds the phone-number module beside the app library, or beside the file that library links to,
 * and opens it with dlopen. Its table is handed out only after the entry was found and the version
 * matched. The caller must pass a non-null error, since each failure writes to it.
 */
#include "phone_numbers_loader.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mirrow::app {

const MirrowPhoneNumbers *loadPhoneNumbersModule(const QString &path, QString *error)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        *error = path.isEmpty() ? QStringLiteral("the app library's folder is not known")
                                : QStringLiteral("%1 is missing").arg(path);
        return nullptr;
    }
    void *module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        *error = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    const auto entry = reinterpret_cast<MirrowPhoneNumbersEntry>(::dlsym(module, kPhoneNumbersModuleEntry));
    const MirrowPhoneNumbers *table = entry ? entry() : nullptr;
    if (!table) {
        *error = QStringLiteral("%1 has no entry %2").arg(path, QLatin1String(kPhoneNumbersModuleEntry));
    } else if (table->version != kMirrowPhoneNumbersVersion) {
        *error = QStringLiteral("%1 is of version %2, not %3")
                     .arg(path, QString::number(table->version), QString::number(kMirrowPhoneNumbersVersion));
        table = nullptr;
    }
    // Only a rejected module is closed. The table handed out points into the module, so closing
    // that one would leave it dangling.
    if (!table)
        ::dlclose(module);
    return table;
}

QString phoneNumbersModulePath()
{
    Dl_info info{};
    // The address of this very function makes dladdr name the library that holds this code.
    if (::dladdr(reinterpret_cast<void *>(&phoneNumbersModulePath), &info) == 0 || !info.dli_fname)
        return {};
    return phoneNumbersModuleBeside(QFile::decodeName(info.dli_fname));
}

QString phoneNumbersModuleBeside(const QString &appLibrary)
{
    const QString name = QString::fromLatin1(kPhoneNumbersModuleFile);
    const QFileInfo app(appLibrary);
    const QString beside = app.absoluteDir().filePath(name);
    // The path returned may not exist; loadPhoneNumbersModule then reports it as missing.
    if (QFileInfo::exists(beside) || !app.isSymLink())
        return beside;
    return QFileInfo(app.canonicalFilePath()).absoluteDir().filePath(name);
}

}  // namespace mirrow::app
