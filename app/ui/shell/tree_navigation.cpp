/*
 * Lets widgets use routes without holding a Navigation: each call looks it up from the context
 * widget at that moment and passes it to the matching overload.
 */
#include "tree_navigation.h"

#include "core/navigation/navigation.h"
#include "core/router/store_providers.h"

namespace mirrow::app {

const Navigation *navigationOf(const QWidget *context) { return readStore<Navigation>(context); }

void openRoute(const QString &route, QWidget *context, const OpenRouteOptions &options)
{
    openRoute(navigationOf(context), route, context, options);
}

bool routeOpensSomething(const QString &route, const QWidget *context)
{
    return routeOpensSomething(navigationOf(context), route);
}

}  // namespace mirrow::app
