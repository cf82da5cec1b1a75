/*
 * Serves deployment values from one INI file, opened at the first read and kept until reload()
 * drops it. The reads go through value(), which holds the mutex while it opens the file and looks
 * up the key, so threads can share the one QSettings.
 */
#include "deployment_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <memory>

namespace mirrow::app {
namespace {

struct Loaded {
    QMutex mutex;
    std::unique_ptr<QSettings> settings;
};

Loaded &loaded()
{
    static Loaded state;
    return state;
}

}  // namespace

QString DeploymentSettings::filePath()
{
    const QString fromEnvironment = qEnvironmentVariable("MIRROW_SETTINGS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/deployment.ini"));
}

QVariant DeploymentSettings::value(const QString &key, const QVariant &fallback)
{
    auto &state = loaded();
    QMutexLocker lock(&state.mutex);
    if (!state.settings) {
        const QString path = filePath();
        // A missing file gives settings with an empty file name, so lookups give their fallback,
        // and the file is not looked for again until reload().
        state.settings = std::make_unique<QSettings>(QFileInfo::exists(path) ? path : QString(), QSettings::IniFormat);
    }
    return state.settings->value(key, fallback);
}

QString DeploymentSettings::text(const QString &key, const QString &fallback) { return value(key, fallback).toString(); }

QString DeploymentSettings::filePathValue(const QString &key)
{
    const QString named = text(key);
    if (named.isEmpty())
        return {};
    // With settings in /etc/app/deployment.ini, "keys/a.pem" gives /etc/app/keys/a.pem; an
    // absolute name stays as it is.
    return QDir::cleanPath(QFileInfo(filePath()).absoluteDir().absoluteFilePath(named));
}

std::chrono::milliseconds DeploymentSettings::period(const QString &key, std::chrono::milliseconds fallback,
                                                    std::chrono::milliseconds shortest)
{
    bool ok = false;
    const qlonglong ms = value(key).toLongLong(&ok);
    // A value below the limit is not raised to it: 50 with a limit of 100 gives the fallback.
    return ok && ms >= shortest.count() ? std::chrono::milliseconds(ms) : fallback;
}

void DeploymentSettings::reload()
{
    auto &state = loaded();
    QMutexLocker lock(&state.mutex);
    state.settings.reset();
}

}  // namespace mirrow::app
