/*
 * Builds the route tree and decides where a navigation may go and which widget it gets. A
 * router-wide redirect guards start-up, while the init and sign-in routes have redirects of their
 * own. The page builders go through buildRoutePage, which falls back to the not-found page. The
 * closures hold copies of AppPages, which also keeps the owned observers alive.
 */
#include "app_routes.h"

#include "app_navigation.h"
#include "core/logs/caught.h"
#include "core/navigation/navigation.h"
#include "route_args.h"
#include "route_extra_codec.h"
#include "route_names.h"
#include "router.h"

namespace mirrow::app {
namespace {

bool extraSaysInitialized(const RouteState &state)
{
    if (!state.extraIsMap())
        return false;
    // Only a real bool counts: QVariant would also convert the text "true" or the number 1, and
    // the type test keeps those from opening the app early.
    const QVariant initialized = state.extra.toMap().value(QStringLiteral("initialized"));
    return initialized.metaType().id() == QMetaType::Bool && initialized.toBool();
}

QString locationOf(QWidget *context, const char *name, const QString &fallback)
{
    Router *router = Router::of(context);
    // An empty location covers both a context without a router and a name that yields no location.
    const QString location = router ? router->namedLocation(QString::fromLatin1(name)) : QString();
    return location.isEmpty() ? fallback : location;
}

QWidget *notFound(const AppPages &pages, const RouteState &state)
{
    // The result is null when no not-found builder is set, so callers of buildRoutePage can get
    // null as well.
    return pages.notFound ? pages.notFound(state) : nullptr;
}

RouteDef namedRoute(const QString &path, const QString &name, const AppPages &pages)
{
    RouteDef route;
    route.path = path;
    route.name = name;
    route.redirect = routeRedirectFor(name, pages.navigation);
    route.builder = [name, pages](const RouteState &state) { return buildRoutePage(name, state, pages); };
    return route;
}

}  // namespace

std::optional<QString> appTopRedirect(QWidget *, const RouteState &state)
{
    if (!appInitialized().isSet() && !extraSaysInitialized(state))
        return QStringLiteral("/init");
    return std::nullopt;
}

std::optional<QString> initRedirect(QWidget *context, const RouteState &state)
{
    // The exact opposite of the test in appTopRedirect: for one and the same state, just one of
    // the two functions answers with a location.
    if (appInitialized().isSet() || extraSaysInitialized(state))
        return locationOf(context, kHomeRoute, QStringLiteral("/"));
    return std::nullopt;
}

RedirectFn routeRedirectFor(const QString &name, const Navigation *navigation)
{
    if (name == QLatin1String(kInitRoute))
        return initRedirect;
    if (name == QLatin1String("login") || name == QLatin1String("code") || name == QLatin1String("register")) {
        // The session is asked at each redirect, not when the routes are made, so a later sign-in
        // takes effect. The captured pointer is not owned: the navigation must outlive this
        // function object.
        return [navigation](QWidget *context, const RouteState &) -> std::optional<QString> {
            if (navigation && navigation->dependencies().session.isSignedIn(context))
                return locationOf(context, "account", QStringLiteral("/account"));
            return std::nullopt;
        };
    }
    return {};
}

QWidget *buildRoutePage(const QString &name, const RouteState &state, const AppPages &pages)
{
    const bool known = name == QLatin1String(kInitRoute) || name == QLatin1String(kHomeRoute) || isPageRouteName(name);
    if (!known || name == QLatin1String("luckySpin"))
        return notFound(pages, state);
    // QHash::value gives an empty function for a name that is not in the table.
    const PageFactory factory = pages.pages.value(name);
    if (!factory)
        return notFound(pages, state);
    try {
        if (QWidget *page = factory({name, routePageParameters(name, state), state}))
            return page;
    } catch (...) {
        // A page that cannot be built shows the not-found page like any other unknown location.
        logCaught(QStringLiteral("Building a redirected page"));
    }
    return notFound(pages, state);
}

Router *createAppRouter(const AppPages &pages, QObject *parent)
{
    RouteDef home = namedRoute(QStringLiteral("/"), QString::fromLatin1(kHomeRoute), pages);
    // The name doubles as the path relative to "/".
    for (const QString &name : pageRouteNames())
        home.routes.append(namedRoute(name, name, pages));

    // The alias has no name, so the home name belongs to "/" alone.
    RouteDef homeAlias;
    homeAlias.path = QStringLiteral("/home");
    homeAlias.builder = [pages](const RouteState &state) {
        return buildRoutePage(QString::fromLatin1(kHomeRoute), state, pages);
    };

    RouteDef shell;
    shell.shell = true;
    // Keys and observers are passed as plain pointers into the process-wide values, which are
    // never freed; the router does not own them.
    shell.navigatorKey = &shellNavigatorKey();
    shell.observers.append(&pageRouteObserver());
    shell.observers.append(pages.shellObservers);
    shell.shellBuilder = pages.shell;
    shell.routes = {homeAlias, home};

    RouterConfig config;
    config.routes = {namedRoute(QStringLiteral("/init"), QString::fromLatin1(kInitRoute), pages), shell};
    config.redirect = appTopRedirect;
    config.errorBuilder = [pages](const RouteState &state) { return notFound(pages, state); };
    config.navigatorKey = &rootNavigatorKey();
    config.observers = pages.rootObservers;
    config.observers.append(&popupRouteObserver());
    config.extraCodec = &routeExtraCodec();
    return new Router(std::move(config), parent);
}

}  // namespace mirrow::app
