#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The encrypted key-value storage for sensitive and bulky cached values. Its service name is the app id
// followed by "_app_config_service".
class SecureStore {
public:
    explicit SecureStore(QString serviceName);
    virtual ~SecureStore();

    const QString &serviceName() const { return m_serviceName; }

    // Stores `value` under `key`; none deletes the key. True when the new state is stored.
    QCoro::Task<bool> write(const QString &key, const std::optional<QString> &value);
    QCoro::Task<std::optional<QString>> read(const QString &key);

private:
    QString m_serviceName;
    QHash<QString, QString> m_values;
};

// The locator's store, for code without one at hand.
QCoro::Task<bool> secureWrite(const QString &key, const std::optional<QString> &value);
QCoro::Task<std::optional<QString>> secureRead(const QString &key);
QCoro::Task<std::optional<QJsonValue>> secureReadJson(const QString &key);

QString secureServiceName(const QString &app);

}  // namespace mirrow::app
