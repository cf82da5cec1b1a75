/*
 * Turns the command line into one of two runs: the driver uninstall, which ends the process, or
 * the start. The forced language and the error handler are set before bootstrapApp() begins, so
 * its stages run with both in place.
 */
#include "bootstrap.h"
#include "core/app_engine.h"
#include "core/boot_stage.h"
#include "core/guarded_scope.h"
#include "core/identity/app_identity.h"
#include "driver_uninstall.h"
#include "home_ready_probe.h"

namespace mirrow::app {

std::optional<QString> forcedLanguageFrom(const QStringList &arguments)
{
    const QString prefix = QStringLiteral("--lang=");
    for (const QString &argument : arguments) {
        if (!argument.startsWith(prefix))
            continue;
        // Only the first "--lang=" counts, even when its value is not one we know.
        const QString language = argument.mid(prefix.size());
        // The match is exact: "--lang=en" gives "en", while "--lang=EN" gives none, and so does
        // "--lang=fr --lang=en", where the first one decides.
        if (language == QLatin1String("en") || language == QLatin1String("zh_hans"))
            return language;
        return std::nullopt;
    }
    return std::nullopt;
}

void uninstallDriver()
{
    engine::uninstallDriverFrom(AppIdentity::executableFolder());
    AppEngine::exitProcess();
}

void main(const QStringList &arguments)
{
    if (arguments.contains(QStringLiteral("--uninstallDriver"))) {
        uninstallDriver();
        return;
    }
    AppGlobals::forcedLanguage() = forcedLanguageFrom(arguments);
    installHomeReadyProbe();

    // bootstrapApp() catches its own stages' failures and reports them as "error_app_init"; errors
    // that reach this handler carry a separate event name.
    GuardedScope::setHandler([](std::exception_ptr error) {
        detach(reportStartupError(error, QStringLiteral("error_app_async")));
    });
    detach(bootstrapApp());
}

}  // namespace mirrow::app
