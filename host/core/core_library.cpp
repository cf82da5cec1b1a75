/*
 * Locates the core library, opens it and calls its C functions with Qt types. The path functions
 * build the two locations and pick the one given to the helper, using file metadata and no binding
 * state. load() must succeed before the wrappers have anything to call; until then they return no
 * value or do nothing. Results pass through copyResult(), so callers hold their own text.
 */
#include "core_library.h"

#include "build_info.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

#include <QDir>
#include <QStringDecoder>

namespace mirrow::host {

CoreLibrary &CoreLibrary::shared()
{
    static CoreLibrary library;
    return library;
}

QString CoreLibrary::bundledPath(const QString &executableFolder)
{
    // The ".." is folded in the text alone: "/A/Contents/MacOS" gives
    // "/A/Contents/Frameworks/libcore.so".
    return QDir::cleanPath(QDir(executableFolder).filePath(QStringLiteral("../Frameworks/libcore.so")));
}

QString CoreLibrary::installedPath()
{
    return QStringLiteral(MIRROW_INSTALLED_BUNDLE "/Contents/Frameworks/libcore.so");
}

bool CoreLibrary::onlyChangeableBy(const QString &path, uid_t owner)
{
    const QString file = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(file))
        return false;
    // With `shareable` set, mode 1777 passes because of its sticky bit and 0775 fails for group
    // write. Without it, both fail.
    const auto safe = [owner](const QString &step, bool shareable) {
        struct stat info {};
        if (::lstat(QFile::encodeName(step).constData(), &info) != 0)
            return false;
        if (info.st_uid != 0 && info.st_uid != owner)
            return false;
        const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        return !othersWrite || (shareable && (info.st_mode & S_ISVTX) != 0);
    };
    // lstat looks at a link itself, not its target, so a path that still contains a link fails the
    // file or folder test.
    struct stat info {};
    if (::lstat(QFile::encodeName(file).constData(), &info) != 0 || !S_ISREG(info.st_mode) || !safe(file, false))
        return false;
    const QString folder = QFileInfo(file).path();
    // For "/tmp/x/libcore.so" this checks "/tmp/x" strictly, then "/tmp" and "/" with the sticky
    // exception. The path is absolute, so the walk ends at "/".
    for (QString step = folder;; step = QFileInfo(step).path()) {
        struct stat above {};
        if (::lstat(QFile::encodeName(step).constData(), &above) != 0 || !S_ISDIR(above.st_mode) ||
            !safe(step, step != folder))
            return false;
        if (step == QLatin1String("/"))
            return true;
    }
}

QString CoreLibrary::pathForHelper(const QString &candidate, uid_t helperUser)
{
    // Links are resolved first, so every folder the helper's loader goes through is one that was checked.
    const QString resolved = QFileInfo(candidate).canonicalFilePath();
    if (!resolved.isEmpty() && onlyChangeableBy(resolved, helperUser))
        return resolved;
    return installedPath();
}

bool CoreLibrary::load(const QString &path)
{
    // Once a library is loaded, a later call keeps it and returns true, even for another path.
    if (m_handle)
        return true;
    m_path = path;
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // instead of a later call.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        m_error = QString::fromLocal8Bit(dlerror());
        return false;
    }
    auto version = reinterpret_cast<StringFn>(dlsym(handle, "TunnelVersion"));
    auto init = reinterpret_cast<InitFn>(dlsym(handle, "TunnelInit"));
    auto property = reinterpret_cast<PropertyFn>(dlsym(handle, "TunnelProperty"));
    if (!version || !init || !property) {
        m_error = QStringLiteral("%1 lacks TunnelVersion, TunnelInit or TunnelProperty").arg(path);
        dlclose(handle);
        return false;
    }
    // The members are set only after all three lookups succeeded, so a failed load leaves no
    // partial binding.
    m_handle = handle;
    m_version = version;
    m_init = init;
    m_property = property;
    return true;
}

std::optional<QString> CoreLibrary::copyResult(const char *result)
{
    if (!result)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoder's result is lazy: converting it to QString does the decoding, so hasError()
    // means something only after this line.
    QString text = decoder(QByteArrayView(result, qsizetype(qstrlen(result))));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> CoreLibrary::tunnelVersion() const
{
    if (!m_version)
        return std::nullopt;
    return copyResult(m_version());
}

void CoreLibrary::tunnelInit(const QString &app, const QString &deviceName, const QString &deviceBrand,
                             const QString &deviceModel, const QString &deviceOsVersion) const
{
    if (!m_init)
        return;
    // The byte arrays outlive the call, and a null QString still gives a valid empty C string.
    const QByteArray a = app.toUtf8(), n = deviceName.toUtf8(), b = deviceBrand.toUtf8(), m = deviceModel.toUtf8(),
                     o = deviceOsVersion.toUtf8();
    m_init(a.constData(), n.constData(), b.constData(), m.constData(), o.constData());
}

std::optional<QString> CoreLibrary::tunnelProperty(const QString &key) const
{
    if (!m_property)
        return std::nullopt;
    // `k` lives until the result has been copied, so the key's bytes stay valid throughout.
    const QByteArray k = key.toUtf8();
    return copyResult(m_property(k.constData()));
}

}  // namespace mirrow::host
