#pragma once

#include <functional>

class QWidget;

namespace mirrow::app {

// What the kit's widgets start in parts of the app above them. Each entry has a default that does nothing
// but log, so the kit works before the part behind it exists; that part replaces its entry when it starts.
struct ShellServices {
    // Finds a working API host again and reloads the services; `keepApp` false also returns the app to its
    // default app id and skin first. The page frame's host icons run it.
    std::function<void(QWidget *context, bool keepApp)> reacquireHost;

    static ShellServices defaults();
};

ShellServices &shellServices();

}  // namespace mirrow::app
