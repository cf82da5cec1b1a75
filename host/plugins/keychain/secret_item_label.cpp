/*
 * Gives stored keyring items a readable label. One function composes the text from the program's
 * name and the item's key; the other searches for the matching items and sets the label on each
 * unlocked one over D-Bus, without waiting for the replies.
 */
#include "secret_item_label.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QHash>

#include "secret_item_search.h"

namespace mirrow::host {
namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
// A keyring answers at once; one that hangs keeps the label it has.
constexpr int kBusCallLimitMs = 2000;

}  // namespace

QString secretItemLabel(const QString &program, const QString &key)
{
    // A key without an entry stands for itself: "theme" would give the program's name followed by
    // "theme".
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
    // The bus and the label are captured by value because the callback may run after this function
    // has returned and its reference parameters are gone.
    searchSecretItems(bus, service, key, [bus, label](const SecretItemsFound &found) {
        // Only unlocked items: a locked one would need a prompt, and the label is not worth one.
        for (const QDBusObjectPath &item : found.unlocked) {
            QDBusMessage set = QDBusMessage::createMethodCall(kSecrets, item.path(),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Set"));
            // Set takes the interface, the property and a variant. The QDBusVariant wrapper makes
            // the label travel as a variant; a bare string would not match the method's signature.
            set << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Label")
                << QVariant::fromValue(QDBusVariant(label));
            // Dropping the returned pending call does not cancel the message; an error reply
            // simply goes unseen.
            bus.asyncCall(set, kBusCallLimitMs);
        }
    });
}

}  // namespace mirrow::host
