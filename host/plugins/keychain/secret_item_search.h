#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <functional>

namespace mirrow::host {

// The Secret Service items that hold what QtKeychain stored for one service and key, by whether they are
// locked. `answered` is false when no Secret Service runs on the bus or it did not answer in time.
struct SecretItemsFound {
    bool answered = false;
    QList<QDBusObjectPath> unlocked;
    QList<QDBusObjectPath> locked;
};

// Asks the Secret Service on `bus` where the items stored for `service` and `key` are. It neither starts a
// Secret Service nor raises a prompt; `found` is called once, on this thread, with the answer.
void searchSecretItems(const QDBusConnection &bus, const QString &service, const QString &key,
                       std::function<void(const SecretItemsFound &)> found);

}  // namespace mirrow::host
