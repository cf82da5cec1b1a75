/*
 * Keeps the tunnel's state and its verification, and publishes both as they are set. Taking the
 * tunnel down runs through both setters.
 */
#include "tunnel_status.h"

#include <QString>
#include <QVariantMap>

#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/logs/log_shipping_agent.h"
#include "core/service_locator.h"

namespace mirrow::app {

void TunnelStatus::setTunneled(bool value)
{
    const QString property = QStringLiteral("tunneled");
    auto service = analytics();
    // A value set before the service was ready has not been published, so a repeated call goes on
    // until the service holds the property.
    if (value == m_tunneled && service && service->userProperties().contains(property))
        return;
    m_tunneled = value;
    if (service)
        detach(service->setAnalyticsUserProperty(property, value ? QStringLiteral("true") : QStringLiteral("false")));
    if (!value)
        setConnected(Verification::Pending);
}

void TunnelStatus::setConnected(Verification value)
{
    const QString property = QStringLiteral("connected");
    auto service = analytics();
    // Both places must hold the property before a repeat is skipped.
    if (value == m_connected && service && service->userProperties().contains(property) &&
        logAttributes().contains(property))
        return;
    m_connected = value;
    if (service)
        detach(service->setAnalyticsUserProperty(property, QString::number(int(value))));
    // Merged with or without the service, so the log attribute does not wait for analytics. It is
    // a number here, but text in the user property.
    QVariantMap attributes;
    attributes.insert(property, int(value));
    mergeLogAttributes(attributes);
}

// Looked up until the service is there: a read before it is ready must not stop the publishing for good.
std::shared_ptr<AnalyticsService> TunnelStatus::analytics() const
{
    if (!m_analytics) {
        auto &locator = ServiceLocator::instance();
        if (locator.isReady<AnalyticsService>())
            m_analytics = locator.get<AnalyticsService>();
    }
    return m_analytics;
}

}  // namespace mirrow::app
