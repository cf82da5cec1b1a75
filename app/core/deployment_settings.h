#pragma once

#include <QString>
#include <QVariant>
#include <chrono>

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
    // A timer's period in milliseconds under `key`, for runs that must see many periods in minutes (tests,
    // soak runs); unset, unreadable or below `shortest` gives `fallback`.
    static std::chrono::milliseconds period(const QString &key, std::chrono::milliseconds fallback,
                                            std::chrono::milliseconds shortest = std::chrono::milliseconds(100));
    // Forgets the loaded file so the next read loads it again (tests change the environment).
    static void reload();
};

}  // namespace mirrow::app
