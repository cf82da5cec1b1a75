#include "log_shipping_agent.h"

#include "core/service_locator.h"

namespace mirrow::app {

void LogShippingAgent::mergeLogAttributes(const QVariantMap &attributes)
{
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        m_attributes.insert(it.key(), it.value());
}

void mergeLogAttributes(const QVariantMap &attributes)
{
    auto &locator = ServiceLocator::instance();
    if (locator.isReady<LogShippingAgent>())
        locator.get<LogShippingAgent>()->mergeLogAttributes(attributes);
}

}  // namespace mirrow::app
