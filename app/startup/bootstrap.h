#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

#include "async/async_result.h"
#include "config/config_refresh.h"

namespace mirrow::app {

// The app's entry: "--uninstallDriver" ends the process; "--lang=en|zh_hans" forces the language;
// otherwise the bootstrap runs inside the guarded error scope.
void main(const QStringList &arguments);

// The language "--lang=" asks for, or none.
std::optional<QString> forcedLanguageFrom(const QStringList &arguments);

// Runs the start-up stages and hands the root view (or the crash screen) to the engine. Never throws.
QCoro::Task<> bootstrapApp();

// The execution context whose core services start: the program's UI, or a background job in a thread of its
// own, which gets its own instances and leaves everything the UI context owns alone (the log is appended to,
// never set up again; the boot stage, the tunnel and its channel, log shipping and the process-wide hooks
// stay the UI's).
enum class ServicesContext { Ui, Background };

// Registers the long-lived services of this thread's context and completes when all are ready. The UI
// context's first read of the secure vault (the log-shipping token) waits for `vaultMayOpen` when one is
// given: the start sets it once the loading page's first frame is up, which needs nothing from the vault. A
// reply that announces a newer configuration refreshes the context's `config`.
QCoro::Task<> initCoreServices(ServicesContext context, ConfigRefresh config,
                               std::optional<AsyncEvent> vaultMayOpen = std::nullopt);

// Logs a start-up error, and sends `eventName` to analytics when the analytics service is ready.
QCoro::Task<> reportStartupError(std::exception_ptr error, std::optional<QString> eventName = std::nullopt);

// "splash_page_state.cpp:120:7" gives "sps:120:7".
QString shortenStackFrame(const QString &location);

// The crash screen's detail line for an error: the app's own frames, shortened, ": " and the error's text.
QString crashText(std::exception_ptr error);

// Ends the process after the platform's driver-uninstall routine, which Linux does not have.
void uninstallDriver();

}  // namespace mirrow::app
