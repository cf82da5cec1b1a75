#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <string>

#include "launch/hand_over.h"
#include <functional>

#include <QNetworkInformation>

class QMainWindow;
class QString;
class QUrl;

namespace mirrow::engine {
class PluginRegistrar;
class PluginRegistry;
}

namespace mirrow::platform {
class DeepLinks;
class AnalyticsClient;
class CrashReporter;
class LocalNotifications;
class Preferences;
class SecureStorage;
class Share;
class SqlDatabase;
class UrlLauncher;
enum class ConnectionKind;
struct LocalNotification;
}

namespace mirrow::host {

class DesktopLocalNotifications;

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
// The URL launcher behind "url_launcher": `opener` (the desktop's xdg-open) is run with the address, and an
// error exit within `answerLimit` is a failure; an opener still running then has handed the address on.
// Without an opener Qt's own opening is used.
inline constexpr std::chrono::milliseconds kOpenerAnswerLimit{3000};
std::shared_ptr<::mirrow::platform::UrlLauncher> createUrlLauncher(const QString &opener,
                                                                   std::chrono::milliseconds answerLimit);

// Deep links: the app links the program is given. A later launch with a link hands it to the running
// program over a per-user local socket and ends; the application delegate hands links in directly.
std::shared_ptr<::mirrow::platform::DeepLinks> sharedDeepLinks();
void deliverAppLink(const QString &absoluteText);
QString deepLinkSocketPath();
// The first argument that is an app link (the app's own scheme, or an https link).
std::optional<QString> appLinkInArguments(const QStringList &arguments);
// False when no program listens on the socket.
bool handOffAppLink(const QString &socketPath, const QString &link);
// False when another program receives the links already.
bool listenForAppLinks(const QString &socketPath);
// A later launch hands all its arguments to the running program (which shows its window and takes the
// app link among them) instead of starting a second one. False when no program listens on the socket.
bool handOffLaunch(const QString &socketPath, const QStringList &arguments);
// What the running program does with a later launch's arguments; by default it only delivers the link.
using LaunchHandler = std::function<void(const QStringList &arguments)>;
// Completes the launcher's notice of a later launch that handed over: the X11 startup notification is
// removed for its id, a Wayland activation token lets the shown window take the focus.
void completeLaunchNotice(const LaunchNotice &notice);
// The X11 startup-notification messages that remove `startupId`: 20-byte pieces of `remove: ID="…"` with
// its terminating NUL, the first sent as _NET_STARTUP_INFO_BEGIN, the rest as _NET_STARTUP_INFO.
inline constexpr int kStartupMessageBytes = 20;
QList<QByteArray> startupRemoveMessages(const std::string &startupId);
void setLaterLaunchHandler(LaunchHandler handler);
void registerSecureStorage(engine::PluginRegistrar *registrar);
void registerSharedPreferences(engine::PluginRegistrar *registrar);
void registerAnalytics(engine::PluginRegistrar *registrar);
void registerAnalyticsCore(engine::PluginRegistrar *registrar);
void registerCrashReporting(engine::PluginRegistrar *registrar);
// The stores behind the two kinds above, for tests and tools.
// Typed preferences in a JSON file, by default "preferences.json" in the user's config folder.
std::shared_ptr<::mirrow::platform::Preferences> createFilePreferences(const QString &path);
QString defaultPreferencesPath();
// Secure items in an encrypted file (0600) in `folder`.
std::shared_ptr<::mirrow::platform::SecureStorage> createFileSecureStorage(const QString &folder);
// The desktop's secret service when one answers at its first use, else the encrypted file in `folder`. The
// secret service's module is looked for in `programFolder` (the program's own folder when empty).
std::shared_ptr<::mirrow::platform::SecureStorage> createSecureStorage(const QString &folder,
                                                                       const QString &programFolder = {});

// The analytics client behind "analytics": every call as one JSON line in `filePath`, by default
// "analytics_events.jsonl" in the app's data folder.
std::shared_ptr<::mirrow::platform::AnalyticsClient> makeEventFileAnalytics(const QString &filePath);
QString analyticsEventFilePath();
// The crash reporter behind "crash_reporting": reports go to the app's production log.
std::shared_ptr<::mirrow::platform::CrashReporter> makeLogCrashReporter();


void registerConnectivity(engine::PluginRegistrar *registrar);
void registerPushMessaging(engine::PluginRegistrar *registrar);
void registerLocalNotifications(engine::PluginRegistrar *registrar);
void registerInAppPurchase(engine::PluginRegistrar *registrar);
void registerShare(engine::PluginRegistrar *registrar);
void registerSqlDatabase(engine::PluginRegistrar *registrar);
void registerTray(engine::PluginRegistrar *registrar, QMainWindow *window);
// Whether a tray (StatusNotifier or XEmbed) is there to show the program's icon now. Asks the desktop
// itself, never Qt, whose first answer would fix the kind of tray for the whole process.
bool trayShowsIcon();
void registerWebView(engine::PluginRegistrar *registrar);

// The keys of the platform plug-ins in the order `registerPlugins` registers them.
QStringList platformPluginKeys();

// Connectivity as the system reports it (where it reports nothing, the interfaces tell:
// platform/network_interfaces.h).
QList<::mirrow::platform::ConnectionKind> connectionKindsFrom(QNetworkInformation::Reachability reachability,
                                                             QNetworkInformation::TransportMedium medium);

// Local notifications handed to `presenter` when they are due, on `clock`'s wall time (none: the system's).
std::shared_ptr<DesktopLocalNotifications> makeLocalNotifications(
    std::function<void(const ::mirrow::platform::LocalNotification &, std::function<void()> opened)> presenter,
    std::function<QDateTime()> clock = {});

// Sharing through the desktop: `open` hands an address to the system (the mail client, the file manager).
std::shared_ptr<::mirrow::platform::Share> makeDesktopShare(std::function<bool(const QUrl &)> open);
// The new mail message that carries a shared text.
QUrl shareMailUrl(const QString &text, const QString &subject);

// The embedded database; bare names live in `folder`.
std::shared_ptr<::mirrow::platform::SqlDatabase> makeSqlDatabase(const QString &folder);

}  // namespace mirrow::host
