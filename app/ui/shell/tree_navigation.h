#pragma once

#include "core/navigation/open_route.h"

class QWidget;

namespace mirrow::app {

class Navigation;

// The navigation the root view lent to the view tree that holds `context` with its stores; none outside one
// (a widget not yet placed, a test's widget on its own).
const Navigation *navigationOf(const QWidget *context);

// A page's routes: openRoute and routeOpensSomething through the navigation of the page's own tree.
void openRoute(const QString &route, QWidget *context, const OpenRouteOptions &options = {});
bool routeOpensSomething(const QString &route, const QWidget *context);

}  // namespace mirrow::app
