#pragma once

#include <QDBusConnection>
#include <QString>

namespace mirrow::host {

// What a keyring browser (Seahorse) shows for the item under `key`: what it holds, by the program's name
// ("MirrowVPN session", "MirrowVPN password"…), instead of the service name QtKeychain gives every item.
QString secretItemLabel(const QString &program, const QString &key);

// Gives the Secret Service item that QtKeychain stored for `service` and `key` the label `label`. Its lookup
// attributes stay as they are, so QtKeychain finds it as before. Not waited for: a keyring that does not
// answer, or a back-end that is not the Secret Service (KWallet's own), keeps the label it has.
void labelSecretItem(QDBusConnection bus, const QString &service, const QString &key, const QString &label);

}  // namespace mirrow::host
