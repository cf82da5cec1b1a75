/*
 * Bridges navigator events to analytics. Each callback runs the base observer first, so route
 * subscribers are served, and then hands the analytics target a RouteInfo copied from the route,
 * not the route itself. didRemove is not overridden, so pages that setPages reports that way do
 * not reach the target.
 */
#include "analytics_observers.h"

#include "core/analytics/analytics_service.h"
#include "core/analytics/route_observer.h"
#include "core/service_locator.h"

namespace mirrow::app {
namespace {

// The route must not be null; the callers test it first. An unnamed route leaves info.name at its
// default.
RouteInfo infoOf(const Route *route)
{
    RouteInfo info;
    if (!route->name().isEmpty())
        info.name = route->name();
    info.isPopup = route->isPopup();
    return info;
}

}  // namespace

AnalyticsNavigatorObserver::AnalyticsNavigatorObserver(std::shared_ptr<AnalyticsRouteObserver> target)
    : m_target(std::move(target))
{
}

void AnalyticsNavigatorObserver::didPush(Route *route, Route *previous)
{
    RouteObserver::didPush(route, previous);
    if (route)
        m_target->didPush(infoOf(route));
}

void AnalyticsNavigatorObserver::didPop(Route *route, Route *previous)
{
    RouteObserver::didPop(route, previous);
    // nullopt tells the target that no route lies beneath.
    if (route)
        m_target->didPop(infoOf(route), previous ? std::optional<RouteInfo>(infoOf(previous)) : std::nullopt);
}

void AnalyticsNavigatorObserver::didReplace(Route *newRoute, Route *oldRoute)
{
    RouteObserver::didReplace(newRoute, oldRoute);
    if (newRoute)
        m_target->didReplace(infoOf(newRoute));
}

std::vector<std::shared_ptr<RouteObserver>> analyticsNavigatorObservers()
{
    auto &locator = ServiceLocator::instance();
    if (!locator.isReady<AnalyticsService>())
        return {};
    std::vector<std::shared_ptr<RouteObserver>> observers;
    for (auto &target : locator.get<AnalyticsService>()->analyticsRouteObservers())
        observers.push_back(std::make_shared<AnalyticsNavigatorObserver>(std::move(target)));
    return observers;
}

}  // namespace mirrow::app
