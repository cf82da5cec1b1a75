#pragma once

#include <QObject>

#include "navigation_dependencies.h"

class QWidget;

namespace mirrow::app {

// The navigation of a view tree: what its links, routes and route actions are lent by the layers above. The
// root view makes one from the dependencies the composition root builds, keeps it as long as it lives and
// lends it to its tree with its stores; tests make their own and lend it to the tree they test. Each call is
// handed the navigation it acts through: a page's is its tree's (the UI's navigationOf). Without
// one (a widget outside any tree, a background job) a call opens pages and launches links but runs no route
// action, fills no secret, tells and logs nothing, and handles no app link.
class Navigation final : public QObject {
    Q_OBJECT
public:
    explicit Navigation(const NavigationDependencies &dependencies, QObject *parent = nullptr);

    const NavigationDependencies &dependencies() const { return m_dependencies; }

private:
    NavigationDependencies m_dependencies;
};

}  // namespace mirrow::app
