#include "analytics_service.h"

#include "core/service_locator.h"

namespace mirrow::app {

void AnalyticsService::logEvent(const QString &name, const QVariantMap &parameters)
{
    m_events.append({name, parameters});
}

void AnalyticsService::addDefaults(const QVariantMap &defaults)
{
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_defaults.insert(it.key(), it.value());
}

void logAnalyticsEvent(const QString &name, const QVariantMap &parameters)
{
    auto &locator = ServiceLocator::instance();
    if (locator.isReady<AnalyticsService>())
        locator.get<AnalyticsService>()->logEvent(name, parameters);
}

void addAnalyticsDefaults(const QVariantMap &defaults)
{
    auto &locator = ServiceLocator::instance();
    if (locator.isReady<AnalyticsService>())
        locator.get<AnalyticsService>()->addDefaults(defaults);
}

}  // namespace mirrow::app
