/*
 * Provides in-memory analytics and crash reporting for tests in place of the platform's own. The
 * classes record what they are called with, and provideObservabilityFakes registers one of each
 * under its interface. A test lets the program run and then fetches the analytics fakes back from
 * the registry to read the records or to make calls fail. The records only grow, so their order is
 * the order of the calls.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "platform/analytics.h"
#include "platform/platform_error.h"
#include "platform/platform_registry.h"

namespace mirrow::test {

// Records every analytics call; refuses the event names in `reserved` as a real client refuses its own.
class RecordingAnalyticsClient final : public platform::AnalyticsClient {
public:
    struct Event {
        QString name;
        QVariantMap parameters;
    };

    // Checkouts and screen views are added here too, under fixed event names, so one list shows
    // the order across all kinds of events.
    QList<Event> events;
    // A nullopt entry records a call that passed no id, which differs from no call at all.
    QList<std::optional<QString>> userIds;
    QList<QPair<QString, std::optional<QString>>> userProperties;
    QList<QVariantMap> defaultParameters;
    QStringList reserved{QStringLiteral("session_start")};

    QCoro::Task<> logEvent(QString name, QVariantMap parameters) override
    {
        // This is a coroutine, so the exception reaches the code that awaits the task. A refused
        // event leaves no entry.
        if (reserved.contains(name))
            throw platform::PlatformError(QStringLiteral("reserved event name: ") + name);
        events.append({name, parameters});
        co_return;
    }
    QCoro::Task<> setUserId(std::optional<QString> id) override
    {
        userIds.append(id);
        co_return;
    }
    QCoro::Task<> setUserProperty(QString name, std::optional<QString> value) override
    {
        userProperties.append({name, value});
        co_return;
    }
    QCoro::Task<> setDefaultEventParameters(QVariantMap parameters) override
    {
        defaultParameters.append(parameters);
        co_return;
    }
    QCoro::Task<> logBeginCheckout(double value, QString currency, QVariantList items,
                                   std::optional<QString> coupon) override
    {
        QVariantMap parameters{{"value", value}, {"currency", currency}, {"items", items}};
        // The coupon key is present even without a coupon and then holds an invalid value, so a
        // comparison of the whole map must include it.
        parameters.insert("coupon", coupon ? QVariant(*coupon) : QVariant());
        events.append({QStringLiteral("begin_checkout"), parameters});
        co_return;
    }
    QCoro::Task<> logScreenView(QString screenName) override
    {
        events.append({QStringLiteral("screen_view"), {{"screen_name", screenName}}});
        co_return;
    }

    // Names come in call order with repeats kept, so a test can compare the full sequence.
    QStringList eventNames() const
    {
        QStringList names;
        for (const Event &event : events)
            names.append(event.name);
        return names;
    }
};

// Accepts any options unless told to fail; remembers the last ones.
class FakeAnalyticsCore final : public platform::AnalyticsCore {
public:
    // Read at each initialize call, so a test can let one attempt fail and the next succeed.
    bool fail = false;
    int initializations = 0;
    platform::AnalyticsOptions lastOptions;

    QCoro::Task<> initialize(platform::AnalyticsOptions options) override
    {
        // Throws before the count and the options change, so both describe successful calls alone.
        if (fail)
            throw platform::PlatformError(QStringLiteral("analytics core unavailable"));
        ++initializations;
        lastOptions = options;
        co_return;
    }
};

// Writes reports through the installed writer, as the host's reporter does.
class RecordingCrashReporter final : public platform::CrashReporter {
public:
    // The flag is ignored, and a report made before a writer is set is dropped.
    void recordError(const QString &reason, bool) override
    {
        if (m_writer)
            m_writer(reason);
    }
    void setWriter(Writer writer) override { m_writer = std::move(writer); }

private:
    Writer m_writer;
};

// Creates new objects on every call, so the records of an earlier registration do not carry over.
inline void provideObservabilityFakes(platform::PlatformRegistry &registry)
{
    registry.provide<platform::AnalyticsClient>(std::make_shared<RecordingAnalyticsClient>());
    registry.provide<platform::AnalyticsCore>(std::make_shared<FakeAnalyticsCore>());
    registry.provide<platform::CrashReporter>(std::make_shared<RecordingCrashReporter>());
}

// The fakes that FakePlatform registered (null when a test replaced them).
inline std::shared_ptr<RecordingAnalyticsClient> recordingAnalytics()
{
    // Looks in the registry anew each time, so the result follows whatever is registered at that
    // moment.
    return std::dynamic_pointer_cast<RecordingAnalyticsClient>(platform::registry().find<platform::AnalyticsClient>());
}
inline std::shared_ptr<FakeAnalyticsCore> fakeAnalyticsCore()
{
    return std::dynamic_pointer_cast<FakeAnalyticsCore>(platform::registry().find<platform::AnalyticsCore>());
}

}  // namespace mirrow::test
