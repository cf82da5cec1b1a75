#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

class QWidget;

namespace mirrow::app {

class Navigation;

// Where a route text comes from. Texts from outside the app (deep links, notification links) open only
// the pages and actions outside links may open, with the parameters those pages allow, and never a link.
enum class RouteOrigin { App, Outside };

struct OpenRouteOptions {
    // Handed to the page as its extra; none uses an alias's default parameters.
    std::optional<QVariantMap> params;
    bool replaceTop = false;
    bool resetStack = false;
    // A text that is neither a page nor an action is tried as a link.
    bool openAsLink = true;
    RouteOrigin origin = RouteOrigin::App;
};

// Opens a page by name, runs an action, or tries the text as a link; starts the work and returns at once.
// Does nothing when the context is absent or no longer part of the view tree. Actions and links go through
// `navigation`, the one lent to the context's view tree; without one no action runs (see Navigation). A page
// calls the UI's openRoute, which finds its tree's navigation.
void openRoute(const Navigation *navigation, const QString &route, QWidget *context,
               const OpenRouteOptions &options = {});

// The page or action a route text names and the parameters it gets: the name normalised and its alias
// applied, and for an outside origin only what outside links may open, with their allowed parameters (none
// when it may not open it). Touches no widget.
struct ResolvedRoute {
    QString name;
    std::optional<QVariantMap> params;
};
std::optional<ResolvedRoute> resolveRoute(const QString &route, const OpenRouteOptions &options);

// The one spelling of a route name that menus and links write in several ways.
QString normalizeRouteName(const QString &route);

// A name that opens a page with default parameters.
struct RouteAlias {
    QString route;
    QVariantMap defaults;
};
std::optional<RouteAlias> routeAliasFor(const QString &name);

bool isRouteActionName(const QString &name);

// The contact entries ("liveChat", the messaging channels, the website, suggestions and problem reports):
// they stand for links the app's configuration gives.
bool isContactEntryName(const QString &name);

// Whether opening `route` from the app can open anything: a page, an action this build can run, a contact
// entry whose link the configuration gives, or a link; what `navigation` (a view tree's) can run and gives.
// A menu shows an entry that opens nothing disabled.
bool routeOpensSomething(const Navigation *navigation, const QString &route);

}  // namespace mirrow::app
