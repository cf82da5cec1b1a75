#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace mirrow::platform {

struct LocalNotification {
    int id = 0;  // a later notification with the same id replaces the earlier one
    QString title;
    QString body;
    QString payload;  // handed back when the user opens the notification
};

// Notifications the app shows or schedules itself.
class LocalNotifications {
public:
    static constexpr const char *kKind = "local_notifications";
    using TapListener = std::function<void(const QString &payload)>;

    virtual ~LocalNotifications() = default;
    // Whether the user lets the app show notifications (asks when the platform asks users).
    virtual QCoro::Task<bool> requestPermission() = 0;
    virtual void show(const LocalNotification &notification) = 0;
    // Shown at `at` (at once when that has passed); replaces a pending one with the same id.
    virtual void schedule(const LocalNotification &notification, const QDateTime &at) = 0;
    virtual void cancel(int id) = 0;
    virtual void cancelAll() = 0;
    virtual QList<int> pendingIds() const = 0;
    // Notifications the user opened; the id cancels the subscription.
    virtual int subscribeTaps(TapListener listener) = 0;
    virtual void unsubscribeTaps(int id) = 0;
};

}  // namespace mirrow::platform
