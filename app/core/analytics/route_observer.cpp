#include "route_observer.h"

#include "core/logs/caught.h"
#include "platform/analytics.h"

namespace mirrow::app {
namespace {

QCoro::Task<> logScreen(std::shared_ptr<platform::AnalyticsClient> client, QString name)
{
    try {
        co_await client->logScreenView(std::move(name));
    } catch (...) {
        // A screen view that the client refuses is simply not recorded.
        logCaught(QStringLiteral("Logging a screen view"));
    }
}

bool isNamedPage(const RouteInfo &route) { return !route.isPopup && route.name && !route.name->isEmpty(); }

}  // namespace

AnalyticsRouteObserver::AnalyticsRouteObserver(std::shared_ptr<platform::AnalyticsClient> client)
    : m_client(std::move(client))
{
}

void AnalyticsRouteObserver::didPush(const RouteInfo &route) { report(route); }

void AnalyticsRouteObserver::didReplace(const RouteInfo &newRoute) { report(newRoute); }

void AnalyticsRouteObserver::didPop(const RouteInfo &popped, const std::optional<RouteInfo> &uncovered)
{
    // Closing a dialog does not make the page below a new screen.
    if (popped.isPopup || !uncovered)
        return;
    report(*uncovered);
}

void AnalyticsRouteObserver::report(const RouteInfo &route)
{
    if (!m_client || !isNamedPage(route))
        return;
    logScreen(m_client, *route.name);
}

}  // namespace mirrow::app
