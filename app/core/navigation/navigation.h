#pragma once

#include "navigation_dependencies.h"

namespace mirrow::app {

// The navigation of a view tree: what its links, routes and route actions are lent by the layers above. The
// root view makes one from the dependencies the composition root builds and keeps it as long as it lives;
// tests make their own. While one lives it is its thread's running navigation, the one the functions of
// this folder (openRoute, openLink, launchExternal, handleAppLink, ...) act through. A thread without one (a
// background job) opens pages but runs no route action, fills no secret, tells and logs nothing, and
// handles no app link.
class Navigation {
public:
    explicit Navigation(const NavigationDependencies &dependencies);
    ~Navigation();
    Navigation(const Navigation &) = delete;
    Navigation &operator=(const Navigation &) = delete;

    const NavigationDependencies &dependencies() const { return m_dependencies; }

    // The latest of this thread's navigations that still lives; none without one.
    static Navigation *running();

private:
    NavigationDependencies m_dependencies;
    // The thread's living navigations, newest first.
    Navigation *m_older = nullptr;
    Navigation *m_newer = nullptr;
};

}  // namespace mirrow::app
