#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace mirrow::platform {

struct LocalNotification {
    int id = 0;  // a later notification with the same id replaces the earlier one
    QString title;
    QString body;
    QString payload;  // handed back when the user opens the notification
};

// A notification the user opened: its id and payload, and the title it was shown with.
struct NotificationTap {
    int id = 0;
    QString title;
    QString payload;
};

// Notifications the app shows or schedules itself. Every member may be called from any thread; taps are
// delivered on the thread the implementation lives on (the UI thread).
class LocalNotifications {
public:
    static constexpr const char *kKind = "local_notifications";
    using TapListener = std::function<void(const NotificationTap &tap)>;

    virtual ~LocalNotifications() = default;
    // Whether the user lets the app show notifications (asks when the platform asks users).
    virtual QCoro::Task<bool> requestPermission() = 0;
    // The current permission without asking anyone: the enabled flag, or none when the platform cannot say.
    virtual QCoro::Task<std::optional<bool>> permissionEnabled() = 0;
    // The tap that started this process, where the platform starts programs from notifications.
    virtual std::optional<NotificationTap> launchTap() const = 0;
    virtual void show(const LocalNotification &notification) = 0;
    // Shown at the instant `at` (at once when that has passed); replaces a pending one with the same id.
    virtual void schedule(const LocalNotification &notification, const QDateTime &at) = 0;
    virtual void cancel(int id) = 0;
    virtual void cancelAll() = 0;
    virtual QList<int> pendingIds() const = 0;
    // Notifications the user opened; the id cancels the subscription.
    virtual int subscribeTaps(TapListener listener) = 0;
    virtual void unsubscribeTaps(int id) = 0;
};

}  // namespace mirrow::platform
