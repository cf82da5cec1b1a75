#include "secret_item_label.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QHash>
#include <QMap>

namespace mirrow::host {
namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
// A keyring answers at once; one that hangs is left alone.
constexpr int kBusCallLimitMs = 2000;

}  // namespace

QString secretItemLabel(const QString &program, const QString &key)
{
    static const QHash<QString, QString> kWhatItHolds{
        {QStringLiteral("user"), QStringLiteral("session")},
        {QStringLiteral("password"), QStringLiteral("password")},
        {QStringLiteral("username"), QStringLiteral("account name")},
        {QStringLiteral("deviceID"), QStringLiteral("device ID")},
        {QStringLiteral("hostList"), QStringLiteral("service addresses")},
        {QStringLiteral("needleList"), QStringLiteral("service address pages")},
        {QStringLiteral("SharedPreferences"), QStringLiteral("settings")},
        {QStringLiteral("newRelicToken"), QStringLiteral("diagnostics token")},
        {QStringLiteral("pendingTransactions"), QStringLiteral("pending purchases")},
    };
    return program + QLatin1Char(' ') + kWhatItHolds.value(key, key);
}

void labelSecretItem(QDBusConnection bus, const QString &service, const QString &key, const QString &label)
{
    if (!bus.isConnected())
        return;
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(registered);
    // QtKeychain's attributes for an item: the key as "user", the service as "server".
    QMap<QString, QString> attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}};
    QDBusMessage search = QDBusMessage::createMethodCall(kSecrets, QStringLiteral("/org/freedesktop/secrets"),
                                                         QStringLiteral("org.freedesktop.Secret.Service"),
                                                         QStringLiteral("SearchItems"));
    search << QVariant::fromValue(attributes);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(search, kBusCallLimitMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [bus, label](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> found = *done;
        if (found.isError())
            return;
        // Only unlocked items: a locked one would need a prompt, and the label is not worth one.
        for (const QDBusObjectPath &item : found.argumentAt<0>()) {
            QDBusMessage set = QDBusMessage::createMethodCall(kSecrets, item.path(),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Set"));
            set << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Label")
                << QVariant::fromValue(QDBusVariant(label));
            bus.asyncCall(set, kBusCallLimitMs);
        }
    });
}

}  // namespace mirrow::host
