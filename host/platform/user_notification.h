#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace mirrow::host::platform {

// One notification to show at once; a later one with the same identifier replaces it.
struct UserNotificationRequest {
    QString identifier;
    QString title;
    QString body;
    // When set, the notification can be opened (its "default" action); this runs when the user does.
    std::function<void()> activated;
};

// Shows notifications through the desktop's notification service (freedesktop notifications over the
// session bus). Where that service is missing, the fallback hook shows them instead (the tray serves it);
// without a hook they are only logged. Never waits for the service. A notification that can be opened
// hears of it from the service's own signals (only the owner of the service's name is listened to).
class UserNotificationCenter : public QObject {
    Q_OBJECT
public:
    // On the session bus, reached when the first notification is shown: connecting costs the start time,
    // and most runs show none.
    explicit UserNotificationCenter(QObject *parent = nullptr);
    explicit UserNotificationCenter(QDBusConnection bus, QObject *parent = nullptr);

    // The process's centre, on the session bus.
    static UserNotificationCenter &current();

    virtual void add(const UserNotificationRequest &request);

    using Fallback = std::function<void(const UserNotificationRequest &)>;
    void setFallback(Fallback fallback) { m_fallback = std::move(fallback); }

private slots:
    void onActionInvoked(uint serviceId, const QString &actionKey);
    void onNotificationClosed(uint serviceId, uint reason);

private:
    void listenForActions();
    void post(const UserNotificationRequest &request);
    void showWithoutService(const UserNotificationRequest &request);
    QDBusConnection &bus();

    std::optional<QDBusConnection> m_bus;
    Fallback m_fallback;
    // The service's id of the last notification shown per identifier, so the next one replaces it.
    QHash<QString, uint> m_shown;
    // Whether the service renders markup in what it shows; none until it said so.
    std::optional<bool> m_rendersMarkup;
    QList<UserNotificationRequest> m_waiting;
    // What opening each shown notification runs, by the service's id, until the service closes it.
    QHash<uint, std::function<void()>> m_activations;
    bool m_listening = false;
};

}  // namespace mirrow::host::platform
