#pragma once

#include <QString>
#include <optional>

namespace mirrow::app {

// The last bootstrap stage reached (1.0 to 32.0); the crash screen shows it.
class BootStage {
public:
    static void set(double stage);
    static std::optional<double> value();
    // Decimal form with at least one digit after the point: 9.5, 24.0; empty while unset.
    static QString text();
    static void reset();
};

// App-wide values fixed at start.
struct AppGlobals {
    // "--lang=" chose this language ("en" or "zh_hans").
    static std::optional<QString> &forcedLanguage();
    // The application-support folder, looked up once; empty while unknown.
    static QString &supportFolderPath();
};

}  // namespace mirrow::app
