/*
 * Plays the platform's local notifications in memory, so a test can check what was asked for with
 * nothing appearing on a screen. Calls that show, schedule or cancel are appended to one list in
 * call order, while the permission and launch answers come from fields the test sets. Taps go the
 * other way: subscribed listeners are kept by id, and tap() hands them the tap.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "platform/local_notifications.h"

namespace mirrow::test {

// Records what the app plans and cancels, in order; `permission` is what it reports (none: no answer).
class FakeLocalNotifications final : public platform::LocalNotifications {
public:
    struct Call {
        QString kind;  // "schedule", "cancel" or "show"
        platform::LocalNotification notification;
        // Set by schedule(); the other kinds leave it a null QDateTime.
        QDateTime at;
    };
    QList<Call> calls;
    std::optional<bool> permission = true;
    bool grantsSetUp = true;
    std::optional<platform::NotificationTap> startedBy;
    QMap<int, TapListener> listeners;

    QCoro::Task<bool> requestPermission() override { co_return grantsSetUp; }
    QCoro::Task<std::optional<bool>> permissionEnabled() override { co_return permission; }
    std::optional<platform::NotificationTap> launchTap() const override { return startedBy; }
    void show(const platform::LocalNotification &n) override { calls.append({QStringLiteral("show"), n, {}}); }
    void schedule(const platform::LocalNotification &n, const QDateTime &at) override
    {
        calls.append({QStringLiteral("schedule"), n, at});
    }
    // A cancel knows just the id, so the notification's other fields stay empty.
    void cancel(int id) override { calls.append({QStringLiteral("cancel"), {id, {}, {}, {}}, {}}); }
    // Recorded under a kind of its own, so ofKind("cancel") does not return it.
    void cancelAll() override { calls.append({QStringLiteral("cancelAll"), {}, {}}); }
    // Stays empty even after schedule(); the plans are found in `calls`.
    QList<int> pendingIds() const override { return {}; }
    int subscribeTaps(TapListener listener) override
    {
        const int id = int(listeners.size()) + 1;
        listeners.insert(id, std::move(listener));
        return id;
    }
    void unsubscribeTaps(int id) override { listeners.remove(id); }

    QList<Call> ofKind(const QString &kind) const
    {
        QList<Call> out;
        for (const Call &call : calls)
            if (call.kind == kind)
                out.append(call);
        return out;
    }
    // The user opens a notification.
    void tap(const platform::NotificationTap &tap) const
    {
        // QMap iterates by key, so listeners run in ascending id order.
        for (const TapListener &listener : listeners)
            listener(tap);
    }
};

}  // namespace mirrow::test
