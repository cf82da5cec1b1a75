#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::platform {

// The options of the analytics and push-messaging service for one build.
struct AnalyticsOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString storageBucket;
    QString bundleId;
};

// The one-time set-up of the analytics and push-messaging service; it must succeed before the client is used.
class AnalyticsCore {
public:
    static constexpr const char *kKind = "analytics_core";
    virtual ~AnalyticsCore() = default;
    // Raises when the options are not usable.
    virtual QCoro::Task<> initialize(AnalyticsOptions options) = 0;
};

// The analytics client: events, the user id, user properties and default event parameters. Every call may
// raise (for example for an event name the client reserves for itself); callers decide what to do with that.
class AnalyticsClient {
public:
    static constexpr const char *kKind = "analytics";
    virtual ~AnalyticsClient() = default;
    virtual QCoro::Task<> logEvent(QString name, QVariantMap parameters) = 0;
    // None clears the user id.
    virtual QCoro::Task<> setUserId(std::optional<QString> id) = 0;
    // None clears the property.
    virtual QCoro::Task<> setUserProperty(QString name, std::optional<QString> value) = 0;
    // Added to every later event; an entry replaces an earlier one of the same name.
    virtual QCoro::Task<> setDefaultEventParameters(QVariantMap parameters) = 0;
    // The standard "begin_checkout" event.
    virtual QCoro::Task<> logBeginCheckout(double value, QString currency, QVariantList items,
                                           std::optional<QString> coupon) = 0;
    // The standard "screen_view" event.
    virtual QCoro::Task<> logScreenView(QString screenName) = 0;
};

// Crash and error reports. The records go to a writer that the app installs once its production log exists;
// records made before that are kept and handed over then.
class CrashReporter {
public:
    static constexpr const char *kKind = "crash_reporting";
    using Writer = std::function<void(const QString &text)>;
    virtual ~CrashReporter() = default;
    virtual void recordError(const QString &reason, bool fatal) = 0;
    virtual void setWriter(Writer writer) = 0;
};

}  // namespace mirrow::platform
