#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class PreferencesStore;

// The preference that remembers the configured notifications: the rule's numeric id as decimal text ->
// true while a delayed rule is planned, false once an immediate rule was shown or a push with the id came.
inline constexpr const char *kStoredNotificationsKey = "storedNotifications";

// One object of the list in "notification_list", as the service wrote it; fields the app does not read are
// ignored.
using NotificationRule = QJsonObject;

// What selection hands to scheduling for one rule of "notification_list".
struct DueNotification {
    QString title;
    QString payload;  // the notification's body
    qint64 notificationId = 0;
    QString url;
    bool delayed = false;
    // Delayed rules: the whole number of the rule's "delay_time" (none: not a whole number), and its unit.
    std::optional<qint64> delayTime;
    QString delayUnit;
};

// Whether a tag of "include" or "exclude" names this install.
using NotificationTagTest = std::function<bool(const QVariant &tag)>;

struct NotificationSelection {
    std::shared_ptr<PreferencesStore> preferences;
    // The instant the rules' time windows are judged at.
    QDateTime now;
    NotificationTagTest tagMatches;
    // Whether the app's version lies outside the bounds (maximum first); an empty bound is none.
    std::function<bool(const std::optional<QString> &maximum, const std::optional<QString> &minimum)> versionOutside;
};

// A rule's numeric id: a whole number as it is, any other text (an absent id reads "null") through
// numericIdFromText below 2^31.
qint64 notificationIdOf(const QJsonValue &id);
// How long a delayed rule waits: `delayTime` units (7 when none) of fixed length, a day being 24 hours.
std::chrono::seconds notificationDelay(std::optional<qint64> delayTime, const QString &unit);

// The rules of `listText` that concern this install now, in list order; the stored entries are updated and
// written once. A rule that is malformed is skipped alone (logged); none when the list itself does not
// decode as a list, and then nothing is written.
QCoro::Task<std::optional<QList<DueNotification>>> selectDueNotifications(QString listText, NotificationSelection selection);

// The stored map; absent, undecodable or not an object gives an empty one.
QJsonObject readStoredNotifications(const PreferencesStore &preferences);
// Changes the stored map as one step against every other change of it in the process (the background job
// selects on its own thread while the UI marks pushes): `change` edits the map read under the lock and
// says whether to store it; the in-memory value is changed before the lock is let go. The task tells
// whether the value reached the disk (false when nothing was written).
QCoro::Task<bool> changeStoredNotifications(PreferencesStore &preferences, const std::function<bool(QJsonObject &)> &change);

// Records that a push message with `id` arrived; an empty id does nothing.
QCoro::Task<> disableStoredNotification(std::shared_ptr<PreferencesStore> preferences, QString id);

}  // namespace mirrow::app
