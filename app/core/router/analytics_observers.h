#pragma once

#include <memory>
#include <vector>

#include "navigator.h"
#include "route.h"

namespace mirrow::app {

class AnalyticsRouteObserver;

// A navigator observer that tells the analytics route observer which routes became current.
class AnalyticsNavigatorObserver final : public RouteObserver {
public:
    explicit AnalyticsNavigatorObserver(std::shared_ptr<AnalyticsRouteObserver> target);

    void didPush(Route *route, Route *previous) override;
    void didPop(Route *route, Route *previous) override;
    void didReplace(Route *newRoute, Route *oldRoute) override;

private:
    std::shared_ptr<AnalyticsRouteObserver> m_target;
};

// One navigator observer per analytics route observer of the registered analytics service; none while the
// service or its client is missing. Each navigator needs its own list.
std::vector<std::shared_ptr<RouteObserver>> analyticsNavigatorObservers();

}  // namespace mirrow::app
