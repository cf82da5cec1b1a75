#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "route_def.h"

class QObject;
class QWidget;

namespace mirrow::app {

class Navigation;
class Router;

// What a page factory is given: the route's name, its parameters by the route's rule, and the state.
struct RoutePage {
    QString name;
    QVariantMap parameters;
    RouteState state;
};
using PageFactory = std::function<QWidget *(const RoutePage &page)>;

// The pages of the app, by route name ("init", "home" and the named pages below home), as the UI folders
// export them. A name without a factory shows the not-found page.
struct AppPages {
    QHash<QString, PageFactory> pages;
    // Wraps the nested navigator of the shell route; none shows the navigator as it is.
    ShellBuilder shell;
    PageBuilder notFound;
    // The analytics observers of the two navigators (none when there is no analytics client).
    QList<RouteObserver *> rootObservers;
    QList<RouteObserver *> shellObservers;
    // Keeps the observers above alive as long as any copy of the pages.
    std::vector<std::shared_ptr<RouteObserver>> ownedObservers;
    // The navigation of the tree the router shows in: its session keeps signed-in users off the sign-in
    // pages. None lets everyone in.
    const Navigation *navigation = nullptr;
};

// The app's router: "/init", the shell route with "/home", "/" and the named pages below it, the
// redirects, the not-found page and the observers.
Router *createAppRouter(const AppPages &pages, QObject *parent);

// Holds every location at "/init" until the app is initialised, unless the extra says it is.
std::optional<QString> appTopRedirect(QWidget *context, const RouteState &state);
// "/init" leads home once the app is initialised (or the extra says it is).
std::optional<QString> initRedirect(QWidget *context, const RouteState &state);
// The redirect of a route name; empty for names that have none. A signed-in user of `navigation`'s session
// goes to the account page instead of the sign-in pages.
RedirectFn routeRedirectFor(const QString &name, const Navigation *navigation);
// The page of a route name for a navigation; the not-found page for an unknown name, "luckySpin",
// a name without a factory, and any failure while the parameters are read or the page is built.
QWidget *buildRoutePage(const QString &name, const RouteState &state, const AppPages &pages);

}  // namespace mirrow::app
