/*
 * Holds one table of plug-ins, each a key with the function that registers it, and walks it for
 * two purposes: to list the keys and to register everything. Registration fetches a registrar for
 * each key from the registry and hands it, with the main window, to the entry's function. The
 * clipboard is registered after the table, so its key is absent from the list.
 */
#include <QMainWindow>
#include <functional>

#include "plugin_registry.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

// One signature serves every entry, so the loop needs no special cases; an entry whose plug-in
// takes no window leaves that argument unnamed and drops it.
struct PluginEntry {
    // Converted with fromLatin1 in both walks, so keep it to plain ASCII.
    const char *key;
    std::function<void(engine::PluginRegistrar *, QMainWindow *)> registerOn;
};

// The order is fixed: later kinds may rely on earlier ones being present.
const PluginEntry kPlugins[] = {
    {"deep_links", [](auto *r, auto *) { registerDeepLinks(r); }},
    {"connectivity", [](auto *r, auto *) { registerConnectivity(r); }},
    {"device_info", [](auto *r, auto *) { registerDeviceInfo(r); }},
    {"analytics", [](auto *r, auto *) { registerAnalytics(r); }},
    {"analytics_core", [](auto *r, auto *) { registerAnalyticsCore(r); }},
    {"push_messaging", [](auto *r, auto *) { registerPushMessaging(r); }},
    {"local_notifications", [](auto *r, auto *) { registerLocalNotifications(r); }},
    {"secure_storage", [](auto *r, auto *) { registerSecureStorage(r); }},
    {"in_app_purchase", [](auto *r, auto *) { registerInAppPurchase(r); }},
    {"package_info", [](auto *r, auto *) { registerPackageInfo(r); }},
    {"path_provider", [](auto *r, auto *) { registerFolderPaths(r); }},
    {"screen", [](auto *r, auto *w) { registerScreenInfo(r, w); }},
    {"crash_reporting", [](auto *r, auto *) { registerCrashReporting(r); }},
    {"share", [](auto *r, auto *) { registerShare(r); }},
    {"shared_preferences", [](auto *r, auto *) { registerSharedPreferences(r); }},
    {"sql_database", [](auto *r, auto *) { registerSqlDatabase(r); }},
    {"tray_manager", [](auto *r, auto *w) { registerTray(r, w); }},
    {"url_launcher", [](auto *r, auto *) { registerUrlLauncher(r); }},
    {"window_manager", [](auto *r, auto *w) { registerWindowManager(r, w); }},
    {"web_view", [](auto *r, auto *) { registerWebView(r); }},
};

}  // namespace

QStringList platformPluginKeys()
{
    QStringList keys;
    for (const auto &plugin : kPlugins)
        keys.append(QString::fromLatin1(plugin.key));
    return keys;
}

void registerPlugins(engine::PluginRegistry &registry, QMainWindow *window)
{
    for (const auto &plugin : kPlugins) {
        // The same key that platformPluginKeys reports names the registrar, so renaming one in the
        // table changes both together.
        auto *registrar = registry.registrarFor(QString::fromLatin1(plugin.key));
        plugin.registerOn(registrar, window);
    }
    // The clipboard is the engine's own service rather than a plug-in.
    registerClipboard(registry.registrarFor(QStringLiteral("clipboard")));
}

}  // namespace mirrow::host
