#include "user_notification.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <utility>

namespace mirrow::host::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Let the desktop decide how long the notification stays.
constexpr int kServerDefaultExpiry = -1;
// The launcher entry (mirrowvpn.desktop) and the icon installed with it (hicolor "mirrowvpn").
constexpr const char *kDesktopEntry = "mirrowvpn";
// The action the service invokes when the notification itself is clicked.
const QString kDefaultAction = QStringLiteral("default");

}  // namespace

UserNotificationCenter::UserNotificationCenter(QObject *parent) : QObject(parent) {}

UserNotificationCenter::UserNotificationCenter(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus))
{
}

QDBusConnection &UserNotificationCenter::bus()
{
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    return *m_bus;
}

UserNotificationCenter &UserNotificationCenter::current()
{
    static auto *center = new UserNotificationCenter();
    return *center;
}

void UserNotificationCenter::add(const UserNotificationRequest &request)
{
    if (!bus().isConnected()) {
        showWithoutService(request);
        return;
    }
    if (m_rendersMarkup.has_value()) {
        post(request);
        return;
    }
    // The service says once whether it reads markup; what is asked for meanwhile waits for that answer.
    m_waiting.append(request);
    if (m_waiting.size() > 1)
        return;
    QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        m_rendersMarkup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
        const QList<UserNotificationRequest> waiting = std::exchange(m_waiting, {});
        for (const UserNotificationRequest &queued : waiting)
            post(queued);
    });
}

void UserNotificationCenter::post(const UserNotificationRequest &request)
{
    // A service that reads markup would read a "<" or "&" of the text as markup: the text is escaped for it.
    const bool markup = m_rendersMarkup.value_or(false);
    const QString title = markup ? request.title.toHtmlEscaped() : request.title;
    const QString body = markup ? request.body.toHtmlEscaped() : request.body;
    // The installed icon and the launcher entry name the program beside its notifications.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry)}};
    QStringList actions;
    if (request.activated) {
        listenForActions();
        actions << kDefaultAction << QStringLiteral("Open");
    }
    const uint replaces = m_shown.value(request.identifier, 0u);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << replaces << QString::fromLatin1(kDesktopEntry) << title << body
         << actions << hints << kServerDefaultExpiry;
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            showWithoutService(request);
            return;
        }
        m_activations.remove(m_shown.value(request.identifier, 0u));
        m_shown.insert(request.identifier, reply.value());
        if (request.activated)
            m_activations.insert(reply.value(), request.activated);
    });
}

void UserNotificationCenter::listenForActions()
{
    if (m_listening)
        return;
    // Connecting by the service's name makes the bus deliver only what that name's owner sends, so another
    // client on the session bus cannot pretend a notification was opened.
    m_listening = bus().connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                SLOT(onActionInvoked(uint, QString)));
    bus().connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

void UserNotificationCenter::onActionInvoked(uint serviceId, const QString &actionKey)
{
    if (actionKey != kDefaultAction)
        return;
    const auto activation = m_activations.constFind(serviceId);
    if (activation == m_activations.cend())
        return;
    const std::function<void()> activated = *activation;
    activated();
}

void UserNotificationCenter::onNotificationClosed(uint serviceId, uint)
{
    m_activations.remove(serviceId);
}

void UserNotificationCenter::showWithoutService(const UserNotificationRequest &request)
{
    if (m_fallback) {
        m_fallback(request);
        return;
    }
    qInfo().noquote() << "notification:" << request.title << "-" << request.body;
}

}  // namespace mirrow::host::platform
