#pragma once

class QMainWindow;

namespace mirrow::engine {
class PluginRegistrar;
class PluginRegistry;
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

}  // namespace mirrow::host
