#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace mirrow::platform {
class AnalyticsClient;
}

namespace mirrow::app {

// What a navigator tells its observers about a route.
struct RouteInfo {
    std::optional<QString> name;
    bool isPopup = false;  // dialogs, sheets and menus; only pages are screens
};

// Logs a "screen_view" whenever a named page becomes the current route of its navigator: pushed, put in place
// of another, or uncovered when another page is popped. The client's failures are swallowed.
class AnalyticsRouteObserver {
public:
    explicit AnalyticsRouteObserver(std::shared_ptr<platform::AnalyticsClient> client);

    void didPush(const RouteInfo &route);
    void didReplace(const RouteInfo &newRoute);
    void didPop(const RouteInfo &popped, const std::optional<RouteInfo> &uncovered);

private:
    void report(const RouteInfo &route);

    std::shared_ptr<platform::AnalyticsClient> m_client;
};

}  // namespace mirrow::app
