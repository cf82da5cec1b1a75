#include "core_library.h"

#include <dlfcn.h>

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
    return QDir::cleanPath(QDir(executableFolder).filePath(QStringLiteral("../Frameworks/libcore.so")));
}

bool CoreLibrary::load(const QString &path)
{
    if (m_handle)
        return true;
    m_path = path;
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
    const QByteArray k = key.toUtf8();
    return copyResult(m_property(k.constData()));
}

}  // namespace mirrow::host
