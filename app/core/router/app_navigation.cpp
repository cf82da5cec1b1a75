/*
 * Keeps the process-wide navigation values in one struct. The accessors hand out references into
 * it, so a change made through one is seen by all other users.
 */
#include "app_navigation.h"

namespace mirrow::app {
namespace {

struct Values {
    NavigatorKey root;
    NavigatorKey shell;
    RouteObserver pages{RouteObserver::Filter::Pages};
    RouteObserver popups{RouteObserver::Filter::Popups};
    AsyncEvent initialized;
    QUrl initialLink{QStringLiteral("/")};
    Listenable topChanged;
};

Values &values()
{
    // Created on first use and never deleted, so the references stay valid during static
    // destruction too.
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
Listenable &appTopChanged() { return values().topChanged; }

void resetAppNavigation()
{
    // Keys, observers and listeners carry over.
    values().initialized = AsyncEvent();
    values().initialLink = QUrl(QStringLiteral("/"));
}

}  // namespace mirrow::app
