#pragma once

#include <memory>
#include <optional>

#include <QStringList>

class QMainWindow;
class QString;

namespace mirrow::engine {
class PluginRegistrar;
class PluginRegistry;
}

namespace mirrow::platform {
class DeepLinks;
class AnalyticsClient;
class CrashReporter;
class Preferences;
class SecureStorage;
}

namespace mirrow::host {

// Registers the platform plug-ins in their fixed order; each kind registers itself on its own registrar.
void registerPlugins(engine::PluginRegistry &registry, QMainWindow *window);

// One registration per plug-in kind that has a Linux implementation.
void registerClipboard(engine::PluginRegistrar *registrar);
void registerDeviceInfo(engine::PluginRegistrar *registrar);
void registerPackageInfo(engine::PluginRegistrar *registrar);
void registerFolderPaths(engine::PluginRegistrar *registrar);
void registerScreenInfo(engine::PluginRegistrar *registrar, QMainWindow *window);
void registerWindowManager(engine::PluginRegistrar *registrar, QMainWindow *window);
void registerDeepLinks(engine::PluginRegistrar *registrar);
void registerUrlLauncher(engine::PluginRegistrar *registrar);

// Deep links: the app links the program is given. A later launch with a link hands it to the running
// program over a per-user local socket and ends; the application delegate hands links in directly.
std::shared_ptr<platform::DeepLinks> sharedDeepLinks();
void deliverAppLink(const QString &absoluteText);
QString deepLinkSocketPath();
// The first argument that is an app link (the app's own scheme, or an https link).
std::optional<QString> appLinkInArguments(const QStringList &arguments);
// False when no program listens on the socket.
bool handOffAppLink(const QString &socketPath, const QString &link);
// False when another program receives the links already.
bool listenForAppLinks(const QString &socketPath);
void registerSecureStorage(engine::PluginRegistrar *registrar);
void registerSharedPreferences(engine::PluginRegistrar *registrar);
void registerAnalytics(engine::PluginRegistrar *registrar);
void registerAnalyticsCore(engine::PluginRegistrar *registrar);
void registerCrashReporting(engine::PluginRegistrar *registrar);

// The stores behind the two kinds above, for tests and tools.
// Typed preferences in a JSON file, by default "preferences.json" in the user's config folder.
std::shared_ptr<platform::Preferences> createFilePreferences(const QString &path);
QString defaultPreferencesPath();
// Secure items in an encrypted file (0600) in `folder`.
std::shared_ptr<platform::SecureStorage> createFileSecureStorage(const QString &folder);
// The desktop's secret service when one answers at start, else the encrypted file in `folder`.
std::shared_ptr<platform::SecureStorage> createSecureStorage(const QString &folder);

// The analytics client behind "analytics": every call as one JSON line in `filePath`, by default
// "analytics_events.jsonl" in the app's data folder.
std::shared_ptr<platform::AnalyticsClient> makeEventFileAnalytics(const QString &filePath);
QString analyticsEventFilePath();
// The crash reporter behind "crash_reporting": reports go to the app's production log.
std::shared_ptr<platform::CrashReporter> makeLogCrashReporter();

}  // namespace mirrow::host
