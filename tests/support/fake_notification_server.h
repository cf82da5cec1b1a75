#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace mirrow::test {

// Plays the desktop's notification service (org.freedesktop.Notifications) on a bus of the test's own.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString appName;
        uint replacesId;
        QString summary;
        QString body;
        QString appIcon;
        QVariantMap hints;
        QStringList actions;
        uint id;
    };
    QList<Shown> shown;
    QStringList capabilities{"body"};

    // Serves on `bus` under the service's name; false when the bus refused.
    bool serve(QDBusConnection bus)
    {
        return bus.registerObject("/org/freedesktop/Notifications", this, QDBusConnection::ExportAllSlots) &&
               bus.registerService("org.freedesktop.Notifications");
    }
    // The signal the service sends when the user chose `action` of the notification `id`.
    static QDBusMessage actionInvoked(uint id, const QString &action)
    {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << action;
        return signal;
    }

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int)
    {
        const uint id = 41 + uint(shown.size());
        shown.append({appName, replacesId, summary, body, appIcon, hints, actions, id});
        return id;
    }
    QStringList GetCapabilities() { return capabilities; }
};

}  // namespace mirrow::test
