/*
 * Keeps planned notifications in memory and hands each to the presenter once its time has come. A
 * single timer waits for the earliest plan; when it fires, or the machine wakes from sleep,
 * `checkDue` takes out what is due, presents it and sets the timer again. Plans and tap listeners
 * may be changed from other threads, so both sit behind `m_mutex`, while the timer is touched only
 * on the object's own thread through `onOwnThread`. A tap travels back through the callback given
 * to the presenter to the listeners subscribed at that moment.
 */
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <memory>

#include "desktop_local_notifications.h"
#include "platform/platform_registry.h"
#include "platform/user_notification.h"
#include "plugins.h"

namespace mirrow::host {

using ::mirrow::platform::LocalNotification;
using ::mirrow::platform::NotificationTap;

DesktopLocalNotifications::DesktopLocalNotifications(Presenter presenter, Clock clock)
    : m_presenter(std::move(presenter)), m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    // One shot is enough, because `checkDue` ends by setting the timer for the next plan.
    m_wake.setSingleShot(true);
    // A notification may show a little late; the system may bundle the wake-up with others.
    m_wake.setTimerType(Qt::CoarseTimer);
    connect(&m_wake, &QTimer::timeout, this, [this] { checkDue(); });
}

QCoro::Task<bool> DesktopLocalNotifications::requestPermission() { co_return true; }

QCoro::Task<std::optional<bool>> DesktopLocalNotifications::permissionEnabled() { co_return std::optional<bool>(true); }

// Runs `work` at once when already on the object's thread, otherwise queues it there, so a caller
// elsewhere returns before it has run. A QTimer may be started and stopped only from its own
// thread.
void DesktopLocalNotifications::onOwnThread(std::function<void()> work)
{
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void DesktopLocalNotifications::present(const LocalNotification &notification)
{
    const NotificationTap tap{notification.id, notification.title, notification.payload};
    m_presenter(notification, [this, tap] {
        QList<TapListener> listeners;
        {
            // The listeners are copied and called after the lock is released, so one may subscribe
            // or unsubscribe from inside its call. One removed after the copy still gets this tap.
            QMutexLocker lock(&m_mutex);
            listeners = m_tapListeners.values();
        }
        for (const TapListener &listener : listeners)
            listener(tap);
    });
}

void DesktopLocalNotifications::show(const LocalNotification &notification)
{
    onOwnThread([this, notification] { present(notification); });
}

void DesktopLocalNotifications::schedule(const LocalNotification &notification, const QDateTime &at)
{
    {
        QMutexLocker lock(&m_mutex);
        // Times are held in UTC, and the rising order number settles ties between plans for the
        // same moment.
        m_planned.insert(notification.id, Planned{notification, at.toUTC(), m_nextOrder++});
    }
    onOwnThread([this] {
        // Emptied before it is called, so the sleep signal is connected by the first plan only and
        // not again by later ones.
        if (m_firstPlan)
            std::exchange(m_firstPlan, {})();
        rearm();
    });
}

void DesktopLocalNotifications::cancel(int id)
{
    {
        // The plan is gone before this returns; only the timer change may come later. Should the
        // old timer fire first, `checkDue` simply finds nothing for it.
        QMutexLocker lock(&m_mutex);
        m_planned.remove(id);
    }
    onOwnThread([this] { rearm(); });
}

void DesktopLocalNotifications::cancelAll()
{
    {
        QMutexLocker lock(&m_mutex);
        m_planned.clear();
    }
    onOwnThread([this] { rearm(); });
}

QList<int> DesktopLocalNotifications::pendingIds() const
{
    QMutexLocker lock(&m_mutex);
    QList<int> ids = m_planned.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

int DesktopLocalNotifications::subscribeTaps(TapListener listener)
{
    QMutexLocker lock(&m_mutex);
    const int id = m_nextListener++;
    m_tapListeners.insert(id, std::move(listener));
    return id;
}

void DesktopLocalNotifications::unsubscribeTaps(int id)
{
    QMutexLocker lock(&m_mutex);
    m_tapListeners.remove(id);
}

void DesktopLocalNotifications::checkDue()
{
    const QDateTime now = m_clock();
    QList<Planned> due;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_planned.begin(); it != m_planned.end();) {
            if (it->at <= now) {
                // Taken out under the same lock that found it due, so no second check can present
                // it again.
                due.append(*it);
                it = m_planned.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Earliest first, then in the order planned: 10:00 with order 5, 10:00 with order 3 and 09:59
    // with order 7 come out as 7, 3, 5.
    std::sort(due.begin(), due.end(), [](const Planned &a, const Planned &b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    for (const Planned &planned : due)
        present(planned.notification);
    rearm();
}

void DesktopLocalNotifications::rearm()
{
    const std::optional<int> wait = currentWaitMs();
    if (!wait) {
        m_wake.stop();
        return;
    }
    m_wake.start(*wait);
}

std::optional<int> DesktopLocalNotifications::currentWaitMs() const
{
    std::optional<QDateTime> earliest;
    {
        QMutexLocker lock(&m_mutex);
        for (const Planned &planned : m_planned)
            if (!earliest || planned.at < *earliest)
                earliest = planned.at;
    }
    if (!earliest)
        return std::nullopt;
    // An overdue plan gives a negative wait, so -500 becomes 0 and fires at once. A wait above the
    // limit is cut to it: the timer then fires early, `checkDue` finds nothing due and waits
    // again.
    const qint64 wait = m_clock().msecsTo(*earliest);
    return int(std::clamp<qint64>(wait, 0, kLongestWaitMs));
}

void DesktopLocalNotifications::watchSleep(std::function<QDBusConnection()> systemBus)
{
    // Only stored here; the bus is opened by the next `schedule`. If it is not connected then, no
    // further try is made and the timer alone drives the checks.
    m_firstPlan = [this, systemBus = std::move(systemBus)] {
        QDBusConnection bus = systemBus();
        if (!bus.isConnected())
            return;
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                          SLOT(onPrepareForSleep(bool)));
    };
}

void DesktopLocalNotifications::onPrepareForSleep(bool sleeping)
{
    // The signal carries true before sleep and false after waking. Time asleep may not count
    // towards the timer, so plans that fell due meanwhile are checked for right away.
    if (!sleeping)
        checkDue();
}

std::shared_ptr<DesktopLocalNotifications> makeLocalNotifications(
    std::function<void(const LocalNotification &, std::function<void()> opened)> presenter,
    std::function<QDateTime()> clock)
{
    return std::make_shared<DesktopLocalNotifications>(std::move(presenter), std::move(clock));
}

void registerLocalNotifications(engine::PluginRegistrar *)
{
    auto notifications = makeLocalNotifications(
        [](const LocalNotification &notification, std::function<void()> opened) {
            // The prefix makes id 7 "local-7" in the notification center.
            host::platform::UserNotificationCenter::current().add({QStringLiteral("local-%1").arg(notification.id),
                                                                   notification.title, notification.body,
                                                                   std::move(opened)});
        });
    // The system bus is reached only once something is planned: most runs plan nothing.
    notifications->watchSleep([] { return QDBusConnection::systemBus(); });
    mirrow::platform::registry().provide<mirrow::platform::LocalNotifications>(notifications);
}

}  // namespace mirrow::host
