#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "checkout_item.h"
#include "route_observer.h"

namespace mirrow::platform {
class AnalyticsClient;
}

namespace mirrow::app {

// Prepares parameter values for the analytics client, in place: booleans become 1 or 0; unless `keepObjects`,
// values that are neither texts nor numbers become their text form (none becomes "null"); texts are cut to
// 100 UTF-16 code units. Secrets (URL queries, tokens, passwords, codes) never pass: their values are replaced.
void sanitizeAnalyticsParams(QVariantMap &params, bool keepObjects = false);

// Sets up the analytics platform once per process when this build's bundle id has service options.
// Never fails: a failure leaves the platform unavailable.
QCoro::Task<> initAnalyticsPlatform();
bool analyticsPlatformReady();
// Forgets the platform's set-up (tests).
void resetAnalyticsPlatform();

// The app's one gateway to the analytics client. It keeps its own copies of the default parameters and user
// properties, and swallows every failure: analytics never disturbs the app. Without a client (no service
// options for this build, or the platform's set-up failed) events are dropped while defaults and properties
// are still recorded.
class AnalyticsService {
public:
    AnalyticsService();

    bool hasClient() const { return m_client != nullptr; }
    const QVariantMap &defaultParameters() const { return m_defaultParameters; }
    // Each user property, and the user id under "uid"; none as an invalid value.
    const QVariantMap &userProperties() const { return m_userProperties; }

    QCoro::Task<> logAnalyticsEvent(QString name, QVariantMap params = {});
    QCoro::Task<> addAnalyticsDefaults(QVariantMap defaults);
    QCoro::Task<> setAnalyticsUserProperty(QString name, std::optional<QString> value);
    QCoro::Task<> setAnalyticsUserId(std::optional<QString> id);
    // The standard "begin_checkout" event in the plan's currency, then the attribution event.
    QCoro::Task<> logCheckoutEvent(std::optional<QString> coupon, QList<CheckoutItem> items, double total,
                                   QString currency);
    // Attribution goes nowhere on this platform.
    QCoro::Task<> logAttributionEvent(QVariantMap params);
    // One new observer per navigator when there is a client; none without one.
    std::vector<std::shared_ptr<AnalyticsRouteObserver>> analyticsRouteObservers() const;

private:
    std::shared_ptr<platform::AnalyticsClient> m_client;
    QVariantMap m_defaultParameters;
    QVariantMap m_userProperties;
};

// Through the locator's service when it is registered and ready; otherwise nothing happens.
QCoro::Task<> logAnalyticsEvent(QString name, QVariantMap params = {});
QCoro::Task<> logAttributionEvent(QVariantMap params);
QCoro::Task<> addAnalyticsDefaults(QVariantMap defaults);
QCoro::Task<> setAnalyticsUserProperty(QString name, std::optional<QString> value);
QCoro::Task<> setAnalyticsUserId(std::optional<QString> id);
// The service's default parameters; empty while it is not ready.
QVariantMap analyticsDefaultParameters();

}  // namespace mirrow::app
