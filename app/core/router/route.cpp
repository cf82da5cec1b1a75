/*
 * Ties a route to its widget and passes navigator changes on to subscribed objects. setWidget
 * marks the widget with its route, which lets Route::of find the route from any child. A
 * RouteAware object subscribes to a route and is then told when that route is covered, uncovered
 * or popped, as far as the observer's filter accepts the routes involved.
 */
#include "route.h"

#include "navigator.h"

namespace mirrow::app {
namespace {
constexpr const char *kRouteProperty = "mirrowRoute";
}

Route::Route(Kind kind, QString key, RouteState state, QObject *parent)
    : QObject(parent), m_kind(kind), m_key(std::move(key)), m_state(std::move(state))
{
}

void Route::setWidget(QWidget *widget)
{
    m_widget = widget;
    if (widget)
        widget->setProperty(kRouteProperty, QVariant::fromValue<QObject *>(this));
}

Route *Route::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kRouteProperty);
        // The nearest marked widget ends the search, so a page in a nested navigator finds its own
        // route, not the outer page's.
        if (value.isValid())
            return qobject_cast<Route *>(value.value<QObject *>());
    }
    return nullptr;
}

bool RouteObserver::accepts(const Route *route) const
{
    if (!route)
        return false;
    switch (m_filter) {
    case Filter::Pages:
        return !route->isPopup();
    case Filter::Popups:
        return route->isPopup();
    case Filter::Any:
        break;
    }
    return true;
}

QList<RouteAware *> RouteObserver::subscribersOf(const Route *route) const
{
    QList<RouteAware *> out;
    // The result is a separate list, so a callback may change the subscriptions while the caller
    // walks it. The first test keeps a null argument from matching entries whose route is null.
    for (const auto &subscription : m_subscriptions)
        if (subscription.route && subscription.route == route)
            out.append(subscription.aware);
    return out;
}

void RouteObserver::didPush(Route *route, Route *previous)
{
    // Both routes must pass the filter: with Pages, a popup opening over a page tells that page
    // nothing.
    if (accepts(route) && accepts(previous))
        for (RouteAware *aware : subscribersOf(previous))
            aware->didPushNext();
}

void RouteObserver::didPop(Route *route, Route *previous)
{
    // The uncovered route's subscribers hear of the pop before those of the closing route.
    if (accepts(route) && accepts(previous))
        for (RouteAware *aware : subscribersOf(previous))
            aware->didPopNext();
    if (accepts(route))
        for (RouteAware *aware : subscribersOf(route))
            aware->didPop();
}

void RouteObserver::didReplace(Route *, Route *) {}
void RouteObserver::didRemove(Route *, Route *) {}

void RouteObserver::subscribe(RouteAware *aware, Route *route)
{
    if (!aware || !accepts(route))
        return;
    for (const auto &subscription : m_subscriptions)
        if (subscription.aware == aware && subscription.route == route)
            return;
    m_subscriptions.append({route, aware});
    // Called during subscribe, so the object must be ready for it; a repeated subscription
    // returned earlier without it.
    aware->didPush();
}

void RouteObserver::unsubscribe(RouteAware *aware)
{
    m_subscriptions.removeIf([aware](const Subscription &s) { return s.aware == aware || !s.route; });
}

}  // namespace mirrow::app
