#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "notification_rules.h"
#include "platform/local_notifications.h"

namespace mirrow::app {

class RootView;

struct InitNotificationsOptions {
    // Initialises even before the privacy policy was agreed.
    bool force = false;
};

// Readies the local-notification service once per process: when the user agreed to the privacy policy
// (or `force`), asks the platform for the permission (the desktop asks nobody) and remembers whether it
// answered; a failure is swallowed and a later call tries again. Every time is handed to the platform as
// a UTC instant and delays have fixed lengths (a day is 24 hours), so the desktop's time zone never moves
// a notification. On the UI thread it also subscribes the tap callback, once: a tapped notification's link
// opens on `root`, through its navigation. Never raises.
QCoro::Task<> initNotifications(RootView &root, InitNotificationsOptions options = {});

// Handles the tap that started the program, where the platform starts programs from notifications.
void handleNotificationLaunch(RootView &root);

// A notification the user opened. Its link came from the configuration by way of the desktop: an http or
// https link launches outside without the secret placeholders, anything else opens in the app only a page
// that outside links may open. "notification_click" names the id and the shown title. An empty link
// opens nothing and logs nothing.
void onNotificationTapped(RootView &root, const platform::NotificationTap &tap);

// False until an initialisation succeeded; then whether the platform allows notifications (no answer
// counts as allowed).
QCoro::Task<bool> notificationsPermitted();

// One notification at the instant `at`, with the link `payload`. Ids outside the signed 32-bit range are
// refused (false), as is everything without a platform service.
bool scheduleLocalNotification(qint64 id, const QString &title, const QString &body, const QDateTime &at,
                               const QString &payload);
void cancelScheduledNotification(qint64 id);

// What the scheduling pass reads in its context.
struct NotificationPass {
    std::shared_ptr<PreferencesStore> preferences;
    // The wall clock, as a UTC instant.
    std::function<QDateTime()> now;
    // The rules' tag test of this context: the background job's own session, or the signed-in user.
    std::function<QCoro::Task<NotificationTagTest>()> tagTest;
    std::function<bool(const std::optional<QString> &maximum, const std::optional<QString> &minimum)> versionOutside;
    std::function<std::optional<QString>(const QString &key)> configValue;
    std::function<void(const QString &name, const QVariantMap &params)> logEvent;
};

// Plans the configured notifications: the entries stored as planned are cancelled first, then each due
// rule is planned (a delayed one at the last start or resume plus its delay, the k-th immediate one at
// max(now, start + 30 s) + 5k s, logged as "notification_show"). Without "notification_list", or when it
// does not decode, nothing is cancelled.
QCoro::Task<> scheduleConfiguredNotifications(NotificationPass pass);

// Whether initNotifications has succeeded in this process; resets it (tests).
bool notificationsReady();
void resetNotificationsForTests();

}  // namespace mirrow::app
