#include "secret_item_search.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMap>

namespace mirrow::host {
namespace {

// A keyring answers a search at once; one that hangs is taken as no answer.
constexpr int kSearchLimitMs = 2000;

}  // namespace

void searchSecretItems(const QDBusConnection &bus, const QString &service, const QString &key,
                       std::function<void(const SecretItemsFound &)> found)
{
    if (!bus.isConnected()) {
        found({});
        return;
    }
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(registered);
    // QtKeychain's attributes for an item: the key as "user", the service as "server" (its "type" is left
    // out, so text and binary items both match).
    const QMap<QString, QString> attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}};
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search.setAutoStartService(false);
    search << QVariant::fromValue(attributes);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(search, kSearchLimitMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [found = std::move(found)](QDBusPendingCallWatcher *done) {
                         done->deleteLater();
                         const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = *done;
                         SecretItemsFound answer;
                         if (!reply.isError()) {
                             answer.answered = true;
                             answer.unlocked = reply.argumentAt<0>();
                             answer.locked = reply.argumentAt<1>();
                         }
                         found(answer);
                     });
}

}  // namespace mirrow::host
