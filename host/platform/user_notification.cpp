#include "user_notification.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

namespace mirrow::host::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Let the desktop decide how long the notification stays.
constexpr int kServerDefaultExpiry = -1;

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
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << m_shown.value(request.identifier, 0u) << QString()
         << request.title << request.body << QStringList() << QVariantMap() << kServerDefaultExpiry;
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            showWithoutService(request);
            return;
        }
        m_shown.insert(request.identifier, reply.value());
    });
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
