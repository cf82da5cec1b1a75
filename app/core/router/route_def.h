#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "route_state.h"

class QWidget;

namespace mirrow::app {

class NavigatorKey;
class RouteObserver;

// A redirect gets the navigation context and the state; a location sends the navigation there instead.
using RedirectFn = std::function<std::optional<QString>(QWidget *context, const RouteState &state)>;
using PageBuilder = std::function<QWidget *(const RouteState &state)>;
// Wraps the nested navigator of a shell route in the shell's own frame.
using ShellBuilder = std::function<QWidget *(QWidget *nestedNavigator)>;

// One entry of a route table. A path that starts with "/" is absolute; any other is relative to its
// parent's; ":name" segments capture path parameters. A shell route has no path: its routes show inside
// a nested navigator that the shell builder wraps.
struct RouteDef {
    QString path;
    QString name;
    PageBuilder builder;
    RedirectFn redirect;
    QList<RouteDef> routes;

    bool shell = false;
    ShellBuilder shellBuilder;
    NavigatorKey *navigatorKey = nullptr;
    QList<RouteObserver *> observers;
};

// One route of a matched location, with its full pattern ("/" followed by the name for a child page).
struct RouteMatch {
    const RouteDef *route = nullptr;
    QString fullPath;
};

struct LocationMatch {
    QList<RouteMatch> matches;
    QVariantMap pathParameters;
    bool found = false;
};

// The routes, outermost first, that a path selects in `routes`; `found` is false when none does.
LocationMatch matchLocation(const QList<RouteDef> &routes, const QString &path);
// The full pattern of the route named `name`; none when no route carries it.
std::optional<QString> fullPathOfName(const QList<RouteDef> &routes, const QString &name);
QString joinRoutePaths(const QString &parent, const QString &child);

}  // namespace mirrow::app
