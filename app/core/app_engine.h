#pragma once

#include <functional>

class QWidget;

namespace mirrow::engine {
struct Engine;
class EngineView;
}

namespace mirrow::app {

// The app's handle on the engine that runs it: the view it draws into and the messenger of its channels.
class AppEngine {
public:
    static void set(engine::Engine *engine);
    static engine::Engine *get();
    // Hands `root` to the engine view as the whole interface.
    static void showRoot(QWidget *root);
    static engine::EngineView *view();

    // How the process ends when the app asks it to (a driver uninstall); tests replace it.
    static void setProcessExit(std::function<void()> exitProcess);
    static void exitProcess();
};

}  // namespace mirrow::app
