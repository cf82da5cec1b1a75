#include "app_navigation.h"

#include <QPointer>

#include "router.h"

namespace mirrow::app {
namespace {

struct Values {
    NavigatorKey root;
    NavigatorKey shell;
    RouteObserver pages{RouteObserver::Filter::Pages};
    RouteObserver popups{RouteObserver::Filter::Popups};
    AsyncEvent initialized;
    QUrl initialLink{QStringLiteral("/")};
    QPointer<Router> router;
    Listenable topChanged;
    QMetaObject::Connection topConnection;
};

Values &values()
{
    static Values *instance = new Values;
    return *instance;
}

}  // namespace

NavigatorKey &rootNavigatorKey() { return values().root; }
NavigatorKey &shellNavigatorKey() { return values().shell; }
RouteObserver &pageRouteObserver() { return values().pages; }
RouteObserver &popupRouteObserver() { return values().popups; }
AsyncEvent &appInitialized() { return values().initialized; }
QUrl &initialAppLink() { return values().initialLink; }
Router *appRouter() { return values().router; }
void setAppRouter(Router *router)
{
    Values &all = values();
    QObject::disconnect(all.topConnection);
    all.router = router;
    if (router)
        all.topConnection = QObject::connect(router, &Router::topChanged, &all.topChanged, &Listenable::notifyListeners);
}
Listenable &appTopChanged() { return values().topChanged; }

void resetAppNavigation()
{
    values().initialized = AsyncEvent();
    values().initialLink = QUrl(QStringLiteral("/"));
}

}  // namespace mirrow::app
