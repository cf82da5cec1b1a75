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
    static QString filePath();
    // Forgets the loaded file so the next read loads it again (tests change the environment).
    static void reload();
};

}  // namespace mirrow::app
