#include <QHash>
#include <QMap>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "platform/local_notifications.h"
#include "platform/platform_registry.h"
#include "platform/user_notification.h"
#include "plugins.h"

namespace mirrow::host {
namespace {

// A timer may not wait longer than this in one go; a longer wait re-arms the same timer when it fires.
constexpr qint64 kLongestWaitMs = 24LL * 60 * 60 * 1000;

// Shows notifications through the desktop's notification service. The desktop keeps no schedule for
// programs, so scheduled ones wait in this process and are gone when it ends; the app schedules them
// again at its next start from its configuration.
class DesktopLocalNotifications final : public QObject, public mirrow::platform::LocalNotifications {
public:
    using Poster = std::function<void(const mirrow::platform::LocalNotification &)>;

    explicit DesktopLocalNotifications(Poster poster) : m_poster(std::move(poster)) {}

    // The desktop does not ask users per program.
    QCoro::Task<bool> requestPermission() override { co_return true; }

    void show(const mirrow::platform::LocalNotification &notification) override { m_poster(notification); }

    void schedule(const mirrow::platform::LocalNotification &notification, const QDateTime &at) override
    {
        cancel(notification.id);
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        m_pending.insert(notification.id, timer);
        arm(notification, at, timer);
    }

    void cancel(int id) override
    {
        // Later, not now: this may run inside the timer's own signal.
        if (QTimer *timer = m_pending.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }
    void cancelAll() override
    {
        for (int id : m_pending.keys())
            cancel(id);
    }

    QList<int> pendingIds() const override
    {
        QList<int> ids = m_pending.keys();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The desktop's service does not report which notification was opened to this client.
    int subscribeTaps(TapListener listener) override
    {
        const int id = m_nextId++;
        m_tapListeners.insert(id, std::move(listener));
        return id;
    }
    void unsubscribeTaps(int id) override { m_tapListeners.remove(id); }

private:
    void arm(const mirrow::platform::LocalNotification &notification, const QDateTime &at, QTimer *timer)
    {
        const qint64 wait = std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(at.toUTC()));
        timer->disconnect(this);
        timer->setInterval(static_cast<int>(std::min(wait, kLongestWaitMs)));
        connect(timer, &QTimer::timeout, this, [this, notification, at, timer, wait] {
            if (m_pending.value(notification.id) != timer)
                return;
            if (wait > kLongestWaitMs) {
                arm(notification, at, timer);
                return;
            }
            cancel(notification.id);
            m_poster(notification);
        });
        timer->start();
    }

    Poster m_poster;
    QHash<int, QTimer *> m_pending;
    QMap<int, TapListener> m_tapListeners;
    int m_nextId = 1;
};

}  // namespace

std::shared_ptr<mirrow::platform::LocalNotifications> makeLocalNotifications(
    std::function<void(const mirrow::platform::LocalNotification &)> poster)
{
    return std::make_shared<DesktopLocalNotifications>(std::move(poster));
}

void registerLocalNotifications(engine::PluginRegistrar *)
{
    mirrow::platform::registry().provide<mirrow::platform::LocalNotifications>(
        makeLocalNotifications([](const mirrow::platform::LocalNotification &notification) {
            host::platform::UserNotificationCenter::current().add(
                {QStringLiteral("local-%1").arg(notification.id), notification.title, notification.body});
        }));
}

}  // namespace mirrow::host
