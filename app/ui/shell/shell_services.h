#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace mirrow::app {

// What the kit's widgets start in parts of the app above them. Each entry has a default that does nothing
// but log, so the kit works before the part behind it exists; that part replaces its entry when it starts.
struct ShellServices {
    // Finds a working API host again and reloads the services; `keepApp` false also returns the app to its
    // default app id and skin first. The page frame's host icons run it.
    std::function<void(QWidget *context, bool keepApp)> reacquireHost;
    // Shows the server-defined product tour of a page ("home", "nodes") once, when one is configured.
    std::function<void(const QString &page)> showProductTour;
    // The logo of a site as base64 text, or the empty text when there is none, it failed or took longer than
    // 3 s; `done` runs exactly once.
    std::function<void(const QString &domain, std::function<void(const QString &logo)> done)> fetchSiteLogo;

    static ShellServices defaults();
};

ShellServices &shellServices();

}  // namespace mirrow::app
