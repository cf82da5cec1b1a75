#pragma once

#include <QString>
#include <QVariant>

namespace mirrow::app {

// Values of the deployment rather than of the code: hosts, pages, keys. Read from the INI file named by
// the environment variable MIRROW_SETTINGS, else "deployment.ini" in the bundle's Resources folder; a key
// that neither gives keeps its built-in default.
class DeploymentSettings {
public:
    static QVariant value(const QString &key, const QVariant &fallback = {});
    static QString text(const QString &key, const QString &fallback = {});
    // A file the setting names: a relative path counts from the settings file's folder; empty when unset.
    static QString filePathValue(const QString &key);
    static QString filePath();
    // Forgets the loaded file so the next read loads it again (tests change the environment).
    static void reload();
};

}  // namespace mirrow::app
