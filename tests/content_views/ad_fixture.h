/*
 * Puts an ad view into surroundings the test controls: time moves only when the test advances the
 * clock, and events, links and locale notices are recorded instead of carried out. AdWorld::deps()
 * hands these to the view as callbacks, which the test steers by changing the world's fields.
 * Several callbacks point back into the world, so it must stay in place and outlive the views
 * built from it.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <map>

#include "api/content/content_placements.h"
#include "core/listenable.h"
#include "support/manual_clock.h"
#include "ui/content/ad_view.h"

namespace mirrow::test {

// A clock the test moves: ticks and wakes fire in time order as it advances.
class ManualClock final : public ManualWakes<app::AdClock> {
public:
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(m_timers.nowMs()); }
    std::unique_ptr<app::AdTicker> every(std::chrono::milliseconds period, std::function<void()> tick) override
    {
        return m_timers.add(period.count(), period.count(), std::move(tick));
    }
};

struct LoggedEvent {
    QString name;
    QVariantMap params;
};

// An ad view's outside world as the test sees it: the clock, the events and links, the language and the
// configuration.
struct AdWorld {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::vector<LoggedEvent> events;
    std::vector<std::pair<QString, QVariantMap>> links;
    QString language = QStringLiteral("en");
    QHash<QString, QString> config;
    app::Listenable locale;
    // Shared with the callback, so a notice delivered late still has a counter to write to.
    std::shared_ptr<int> localeNotices = std::make_shared<int>(0);

    // Placement counts are process-wide. A test must make its world before calling placementShown,
    // or the reset wipes that count.
    AdWorld() { app::ContentPlacements::reset(); }
    ~AdWorld() { app::ContentPlacements::reset(); }

    app::AdViewDeps deps()
    {
        app::AdViewDeps d;
        d.clock = clock;
        d.logEvent = [this](const QString &name, const QVariantMap &params) { events.push_back({name, params}); };
        d.openLink = [this](const QString &link, const QVariantMap &params) { links.emplace_back(link, params); };
        d.language = [this] { return language; };
        // An absent key is reported as nullopt, which the view can tell from a stored text such as
        // 0.
        d.configValue = [this](const QString &key) -> std::optional<QString> {
            if (!config.contains(key))
                return std::nullopt;
            return config.value(key);
        };
        d.notifyLocaleListeners = [notices = localeNotices] { ++*notices; };
        d.locale = &locale;
        return d;
    }

    // Returns copies in logged order, unaffected by events logged afterwards.
    std::vector<LoggedEvent> named(const QString &name) const
    {
        std::vector<LoggedEvent> out;
        for (const LoggedEvent &e : events)
            if (e.name == name)
                out.push_back(e);
        return out;
    }
};

// Builds an item in its loaded form, with lists as arrays and numbers as numbers, ready for a
// PlacementPick without going through placementItemFrom.
inline QJsonObject adItem(const QString &title, const QString &type, int displayTime = 0, int autoDismiss = 0)
{
    return QJsonObject{{"title", title},
                       {"field_type", type},
                       {"body", QStringLiteral("<p><b>%1</b> for the fastest nodes.</p>").arg(title)},
                       {"field_link", QStringLiteral("https://127.0.0.1:9/offer")},
                       {"field_display_time", displayTime},
                       {"field_auto_dismiss_time", autoDismiss},
                       {"field_behavior", QJsonArray{}},
                       {"field_target", QJsonArray{"free", "guest", "anonymous"}},
                       {"field_region", QJsonArray{}},
                       {"field_frequency", 1}};
}

// Outside a running event loop processEvents leaves deleteLater objects alone, so their deletion
// has to be requested by type.
inline void dropDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace mirrow::test
