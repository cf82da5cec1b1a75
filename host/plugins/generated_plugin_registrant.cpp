#include <QMainWindow>
#include <functional>

#include "plugin_registry.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

struct PluginEntry {
    const char *key;
    std::function<void(engine::PluginRegistrar *, QMainWindow *)> registerOn;  // empty: not on this platform yet
};

}  // namespace

void registerPlugins(engine::PluginRegistry &registry, QMainWindow *window)
{
    // The order is fixed: later kinds may rely on earlier ones being present.
    const PluginEntry plugins[] = {
        {"deep_links", [](auto *r, auto *) { registerDeepLinks(r); }},
        {"connectivity", {}},
        {"device_info", [](auto *r, auto *) { registerDeviceInfo(r); }},
        {"analytics", [](auto *r, auto *) { registerAnalytics(r); }},
        {"analytics_core", [](auto *r, auto *) { registerAnalyticsCore(r); }},
        {"push_messaging", {}},
        {"local_notifications", {}},
        {"secure_storage", [](auto *r, auto *) { registerSecureStorage(r); }},
        {"in_app_purchase", {}},
        {"package_info", [](auto *r, auto *) { registerPackageInfo(r); }},
        {"path_provider", [](auto *r, auto *) { registerFolderPaths(r); }},
        {"screen", [](auto *r, auto *w) { registerScreenInfo(r, w); }},
        {"crash_reporting", [](auto *r, auto *) { registerCrashReporting(r); }},
        {"share", {}},
        {"shared_preferences", [](auto *r, auto *) { registerSharedPreferences(r); }},
        {"sql_database", {}},
        {"tray_manager", {}},
        {"url_launcher", [](auto *r, auto *) { registerUrlLauncher(r); }},
        {"window_manager", [](auto *r, auto *w) { registerWindowManager(r, w); }},
        {"web_view", {}},
    };
    for (const auto &plugin : plugins) {
        auto *registrar = registry.registrarFor(QString::fromLatin1(plugin.key));
        if (plugin.registerOn)
            plugin.registerOn(registrar, window);
    }
    // The clipboard is the engine's own service rather than a plug-in.
    registerClipboard(registry.registrarFor(QStringLiteral("clipboard")));
}

}  // namespace mirrow::host
