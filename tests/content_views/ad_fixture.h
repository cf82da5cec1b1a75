#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <map>

#include "api/content/content_placements.h"
#include "core/listenable.h"
#include "ui/content/ad_view.h"

namespace mirrow::test {

// A clock the test moves: ticks fire in time order as it advances.
class ManualClock final : public app::AdClock {
public:
    std::chrono::milliseconds now() const override { return m_now; }
    std::unique_ptr<app::AdTicker> every(std::chrono::milliseconds period, std::function<void()> tick) override
    {
        const int id = m_nextId++;
        m_tickers[id] = Ticker{period, m_now + period, std::move(tick)};
        return std::make_unique<Handle>(this, id);
    }

    // Moves the clock on by `span`, firing every tick that falls inside it.
    void advance(std::chrono::milliseconds span)
    {
        const std::chrono::milliseconds end = m_now + span;
        while (true) {
            auto next = m_tickers.end();
            for (auto it = m_tickers.begin(); it != m_tickers.end(); ++it)
                if (it->second.due <= end && (next == m_tickers.end() || it->second.due < next->second.due))
                    next = it;
            if (next == m_tickers.end())
                break;
            m_now = next->second.due;
            next->second.due += next->second.period;
            const std::function<void()> tick = next->second.tick;  // the tick may drop its ticker
            tick();
        }
        m_now = end;
    }
    int running() const { return int(m_tickers.size()); }

private:
    struct Ticker {
        std::chrono::milliseconds period;
        std::chrono::milliseconds due;
        std::function<void()> tick;
    };
    struct Handle final : app::AdTicker {
        Handle(ManualClock *c, int i) : clock(c), id(i) {}
        ~Handle() override { clock->m_tickers.erase(id); }
        ManualClock *clock;
        int id;
    };
    std::chrono::milliseconds m_now{0};
    int m_nextId = 0;
    std::map<int, Ticker> m_tickers;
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
    std::shared_ptr<int> localeNotices = std::make_shared<int>(0);

    AdWorld() { app::ContentPlacements::reset(); }
    ~AdWorld() { app::ContentPlacements::reset(); }

    app::AdViewDeps deps()
    {
        app::AdViewDeps d;
        d.clock = clock;
        d.logEvent = [this](const QString &name, const QVariantMap &params) { events.push_back({name, params}); };
        d.openLink = [this](const QString &link, const QVariantMap &params) { links.emplace_back(link, params); };
        d.language = [this] { return language; };
        d.configValue = [this](const QString &key) -> std::optional<QString> {
            if (!config.contains(key))
                return std::nullopt;
            return config.value(key);
        };
        d.notifyLocaleListeners = [notices = localeNotices] { ++*notices; };
        d.locale = &locale;
        return d;
    }

    std::vector<LoggedEvent> named(const QString &name) const
    {
        std::vector<LoggedEvent> out;
        for (const LoggedEvent &e : events)
            if (e.name == name)
                out.push_back(e);
        return out;
    }
};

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

inline void dropDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace mirrow::test
