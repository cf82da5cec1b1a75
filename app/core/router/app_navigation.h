#pragma once

#include <QUrl>

#include "async/async_result.h"
#include "core/listenable.h"
#include "navigator.h"

namespace mirrow::app {

// Process-wide navigation values of the app.

// The root navigator; its context is the app-wide one for code outside a page.
NavigatorKey &rootNavigatorKey();
// The navigator of the shell route, which holds every page below "/".
NavigatorKey &shellNavigatorKey();
// Observers of page routes on the shell navigator and of popups on the root navigator.
RouteObserver &pageRouteObserver();
RouteObserver &popupRouteObserver();

// Completed once by the splash road after it has opened the first page; until then every navigation that
// does not say it is initialised stays on the splash.
AsyncEvent &appInitialized();
// The link that started the app; "/" unless the platform handed one over.
QUrl &initialAppLink();

// Told each time the running router's page on top changes or a popup opens or closes over it: the root view
// forwards its router's changes here.
Listenable &appTopChanged();

// Starts the values afresh (tests).
void resetAppNavigation();

}  // namespace mirrow::app
