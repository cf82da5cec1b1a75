#pragma once

#include <QString>
#include <QVariantMap>
#include <QVector>

namespace mirrow::app {

// Logs named analytics events with parameter maps and the default parameters every event carries.
class AnalyticsService {
public:
    struct Event {
        QString name;
        QVariantMap parameters;
    };

    void logEvent(const QString &name, const QVariantMap &parameters = {});
    void addDefaults(const QVariantMap &defaults);
    const QVariantMap &defaults() const { return m_defaults; }
    // What was logged in this run, newest last.
    const QVector<Event> &events() const { return m_events; }

private:
    QVariantMap m_defaults;
    QVector<Event> m_events;
};

// Logs through the locator's service when it is registered and ready; otherwise drops the event.
void logAnalyticsEvent(const QString &name, const QVariantMap &parameters = {});
void addAnalyticsDefaults(const QVariantMap &defaults);

}  // namespace mirrow::app
