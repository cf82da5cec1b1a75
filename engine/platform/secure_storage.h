#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform_error.h"

namespace mirrow::platform {

// When an item may be read. Platforms without such a notion keep the choice and ignore it.
enum class SecureAccessibility {
    WhenUnlocked,               // the platform's default
    FirstUnlockThisDeviceOnly,  // readable after the first unlock, never leaves this device
};

// The options every operation names: which service (namespace) the item belongs to and how it is kept.
struct SecureStorageOptions {
    QString service;
    SecureAccessibility accessibility = SecureAccessibility::WhenUnlocked;
    bool synchronizable = false;

    // The platform's defaults: its own service name, readable while unlocked.
    static SecureStorageOptions platformDefaults()
    {
        return {QString::fromLatin1(kDefaultService), SecureAccessibility::WhenUnlocked, false};
    }
    static constexpr const char *kDefaultService = "mirrow_secure_storage_service";
};

// The platform's secure key-value storage. Every operation raises PlatformError when the platform fails;
// operations are served in the order they are issued.
class SecureStorage {
public:
    static constexpr const char *kKind = "secure_storage";
    virtual ~SecureStorage() = default;

    // None when nothing is stored under the key.
    virtual QCoro::Task<std::optional<QString>> read(const QString &key, const SecureStorageOptions &options) = 0;
    // Replaces any value stored under the key.
    virtual QCoro::Task<> write(const QString &key, const QString &value, const SecureStorageOptions &options) = 0;
    // Removing a key that holds nothing succeeds.
    virtual QCoro::Task<> remove(const QString &key, const SecureStorageOptions &options) = 0;
    // Whether the items live in the desktop's own secret store (locked with the user's session), rather than
    // under a key this program keeps itself; only such a store may keep a password. Raises PlatformError
    // when that cannot be told yet.
    virtual QCoro::Task<bool> isSystemSecretStore() { co_return false; }
};

// Keeps the items in memory, for unit tests. `failures` makes that many operations fail before the next
// one succeeds (negative: every operation fails); the counters tell how often each operation ran.
class InMemorySecureStorage final : public SecureStorage {
public:
    QHash<QPair<QString, QString>, QString> items;  // (service, key) -> stored text
    int failures = 0;
    int reads = 0, writes = 0, removes = 0;
    // Stands for the desktop's secret store unless a test says it is the program's own file.
    bool systemStore = true;

    QCoro::Task<bool> isSystemSecretStore() override { co_return systemStore; }

    QCoro::Task<std::optional<QString>> read(const QString &key, const SecureStorageOptions &options) override
    {
        ++reads;
        failIfAsked();
        auto it = items.constFind({options.service, key});
        if (it == items.constEnd())
            co_return std::nullopt;
        co_return QString(*it);
    }
    QCoro::Task<> write(const QString &key, const QString &value, const SecureStorageOptions &options) override
    {
        ++writes;
        failIfAsked();
        items.insert({options.service, key}, value);
        co_return;
    }
    QCoro::Task<> remove(const QString &key, const SecureStorageOptions &options) override
    {
        ++removes;
        failIfAsked();
        items.remove({options.service, key});
        co_return;
    }

    std::optional<QString> stored(const QString &service, const QString &key) const
    {
        auto it = items.constFind({service, key});
        return it == items.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }

private:
    void failIfAsked()
    {
        if (failures == 0)
            return;
        if (failures > 0)
            --failures;
        throw PlatformError(QStringLiteral("secure storage unavailable"));
    }
};

}  // namespace mirrow::platform
