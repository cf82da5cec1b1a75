#pragma once

#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QTimer>
#include <functional>

#include "platform/local_notifications.h"

namespace mirrow::host {

// Local notifications on the desktop. The desktop keeps no schedule for programs, so the planned ones wait
// in this process at absolute instants and are gone when it ends; the app plans them again at its next
// start from its configuration. A monotonic timer stands still while the machine sleeps, so the wall
// clock is what decides: the one timer wakes at the earliest due instant but at least once a minute, and
// the end of a sleep (logind's PrepareForSleep) checks at once; whatever is overdue then shows at once.
class DesktopLocalNotifications final : public QObject, public ::mirrow::platform::LocalNotifications {
    Q_OBJECT
public:
    // Shows one notification now; `opened` runs (on this object's thread) when the user opens it.
    using Presenter = std::function<void(const ::mirrow::platform::LocalNotification &, std::function<void()> opened)>;
    using Clock = std::function<QDateTime()>;

    explicit DesktopLocalNotifications(Presenter presenter, Clock clock = {});

    // The longest one wait of the timer: a sleep or a clock change is noticed after this at the latest.
    static constexpr int kLongestWaitMs = 60 * 1000;

    QCoro::Task<bool> requestPermission() override;
    // The desktop asks no user: notifications are always allowed.
    QCoro::Task<std::optional<bool>> permissionEnabled() override;
    // The desktop never starts the program from a notification.
    std::optional<::mirrow::platform::NotificationTap> launchTap() const override { return std::nullopt; }
    void show(const ::mirrow::platform::LocalNotification &notification) override;
    void schedule(const ::mirrow::platform::LocalNotification &notification, const QDateTime &at) override;
    void cancel(int id) override;
    void cancelAll() override;
    QList<int> pendingIds() const override;
    int subscribeTaps(TapListener listener) override;
    void unsubscribeTaps(int id) override;

    // Shows every planned notification whose instant the wall clock has reached, then waits again.
    void checkDue();
    // Listens for the end of a sleep on the system bus (logind); the bus is reached once, at the first plan.
    void watchSleep(std::function<QDBusConnection()> systemBus);
    // How long the timer waits now; none while nothing is planned.
    std::optional<int> currentWaitMs() const;

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    struct Planned {
        ::mirrow::platform::LocalNotification notification;
        QDateTime at;
        quint64 order = 0;
    };
    // Runs `work` on this object's thread: now when called there, else queued to it.
    void onOwnThread(std::function<void()> work);
    void present(const ::mirrow::platform::LocalNotification &notification);
    void rearm();

    Presenter m_presenter;
    Clock m_clock;
    QTimer m_wake;
    mutable QMutex m_mutex;
    QHash<int, Planned> m_planned;
    quint64 m_nextOrder = 0;
    QMap<int, TapListener> m_tapListeners;
    int m_nextListener = 1;
    std::function<void()> m_firstPlan;
};

}  // namespace mirrow::host
