#pragma once

#include <QStringList>

namespace mirrow::engine {

class BinaryMessenger;
class EngineView;
class PluginRegistry;

// What the host hands to the app: the messenger for the method channels and the view to draw into.
// Platform facilities are found through mirrow::platform::registry().
struct Engine {
    BinaryMessenger *messenger = nullptr;
    EngineView *view = nullptr;
    PluginRegistry *plugins = nullptr;
};

// The app library's entry point, looked up by this name.
inline constexpr const char *kAppEntrySymbol = "MirrowAppMain";
using AppEntry = void (*)(Engine *engine, const QStringList *arguments);

}  // namespace mirrow::engine
