#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

namespace mirrow::engine {

class BinaryMessenger;

// What a plug-in gets at registration: the messenger for its channels.
class PluginRegistrar {
public:
    PluginRegistrar(QString key, BinaryMessenger *messenger) : m_key(std::move(key)), m_messenger(messenger) {}
    const QString &key() const { return m_key; }
    BinaryMessenger *messenger() const { return m_messenger; }

private:
    QString m_key;
    BinaryMessenger *m_messenger;
};

// Hands out one registrar per plug-in key and remembers the order in which plug-ins registered.
class PluginRegistry {
public:
    explicit PluginRegistry(BinaryMessenger *messenger) : m_messenger(messenger) {}

    PluginRegistrar *registrarFor(const QString &key);
    bool hasPlugin(const QString &key) const { return m_registrars.contains(key); }
    const QStringList &registrationOrder() const { return m_order; }

private:
    BinaryMessenger *m_messenger;
    QHash<QString, std::shared_ptr<PluginRegistrar>> m_registrars;
    QStringList m_order;
};

}  // namespace mirrow::engine
