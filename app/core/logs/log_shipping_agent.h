#pragma once

#include <QVariantMap>

namespace mirrow::app {

// Sends selected log records to the remote log service, with global attributes on every record.
class LogShippingAgent {
public:
    void mergeLogAttributes(const QVariantMap &attributes);
    const QVariantMap &attributes() const { return m_attributes; }

private:
    QVariantMap m_attributes;
};

void mergeLogAttributes(const QVariantMap &attributes);

}  // namespace mirrow::app
