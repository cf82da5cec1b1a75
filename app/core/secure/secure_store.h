#pragma once

#include <QHash>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <memory>
#include <stdexcept>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/secure_storage.h"

namespace mirrow::app {

// One instance of the platform's secure storage: a service name and the options every operation
// carries. The app's instance (a singleton of the locator) uses the app id followed by
// "_app_config_service", readable after the first unlock, on this device only, never synchronised.
// Values go through secureWrite / secureRead, which encrypt them under `appStorageKey` first.
class SecureStore : public std::enable_shared_from_this<SecureStore> {
public:
    explicit SecureStore(QString serviceName, std::shared_ptr<platform::SecureStorage> backend = nullptr);
    SecureStore(platform::SecureStorageOptions options, std::shared_ptr<platform::SecureStorage> backend);
    virtual ~SecureStore();

    // An instance with the platform's default options (its own service name, readable while unlocked).
    static std::shared_ptr<SecureStore> withPlatformDefaults(std::shared_ptr<platform::SecureStorage> backend = nullptr);

    const QString &serviceName() const { return m_options.service; }
    const platform::SecureStorageOptions &options() const { return m_options; }
    // The back-end given at construction; null for the platform's registered one.
    const std::shared_ptr<platform::SecureStorage> &sharedBackend() const { return m_backend; }

    // The platform's own operations on stored texts; they raise PlatformError. A write of none deletes.
    QCoro::Task<std::optional<QString>> readStored(QString key);
    QCoro::Task<> writeStored(QString key, std::optional<QString> stored);
    QCoro::Task<> deleteStored(QString key);

    // secureWrite / secureRead through this instance (which must be owned by a shared pointer).
    QCoro::Task<bool> write(QString key, std::optional<QString> value);
    QCoro::Task<std::optional<QString>> read(QString key);

    // Whether the items live in the desktop's secret store; false when that cannot be told.
    QCoro::Task<bool> keepsPasswords();

private:
    std::shared_ptr<platform::SecureStorage> backend() const;

    platform::SecureStorageOptions m_options;
    std::shared_ptr<platform::SecureStorage> m_backend;  // null: the platform's registered one
    // The stored text last read or written, by key: a value written again as it stands is handed on in
    // this form, so the back-end sees no change.
    QHash<QString, QString> m_lastStoredForms;
};

// Encrypts `value` and stores it under `key` (none deletes the key) through `storage`, else the
// locator's instance. A platform error is tried again at once, `retries` more times at most. True only
// when the new state is stored; an old value stays in place when the write fails or the value cannot
// be encrypted.
QCoro::Task<bool> secureWrite(QString key, std::optional<QString> value, int retries = 5,
                              std::shared_ptr<SecureStore> storage = nullptr);

// What a read does when the platform keeps failing (a secret service that is locked, gone or not
// answering): read as nothing stored, or raise SecureStorageUnavailable, for a caller that must not take a
// failure for an empty store.
enum class OnReadFailure { ReadsAsNothing, Raises };

class SecureStorageUnavailable : public std::runtime_error {
public:
    explicit SecureStorageUnavailable(const QString &reason) : std::runtime_error(reason.toStdString()) {}
    QString reason() const { return QString::fromStdString(what()); }
};

// The decrypted value, or none when nothing is stored or the platform keeps failing (unless `failure`
// says to raise); a stored text that does not decrypt reads as "".
QCoro::Task<std::optional<QString>> secureRead(QString key, int retries = 5, std::shared_ptr<SecureStore> storage = nullptr,
                                               OnReadFailure failure = OnReadFailure::ReadsAsNothing);

// secureRead decoded as JSON; none when nothing is stored or the text is not JSON (a failed
// decryption included).
QCoro::Task<std::optional<QJsonValue>> secureReadJson(QString key, std::shared_ptr<SecureStore> storage = nullptr,
                                                      OnReadFailure failure = OnReadFailure::ReadsAsNothing);
// secureReadJson of the registered store for a stored fallback: none while the store is not ready or when
// reading fails, never an error.
QCoro::Task<std::optional<QJsonValue>> storedFallbackJson(QString key);

// The login page's remembered password, under the secure key "password". It is kept only where the
// desktop's secret store holds the items: the program's own encrypted file is locked with a key the program
// makes itself, so there no password is written (the account name alone is remembered) and one left by an
// earlier run is removed. True when the password is now remembered.
QCoro::Task<bool> rememberPassword(QString password, std::shared_ptr<SecureStore> storage = nullptr);
// None where nothing is remembered or where passwords are not kept.
QCoro::Task<std::optional<QString>> rememberedPassword(std::shared_ptr<SecureStore> storage = nullptr);
// What a sign-out by the user does: the password goes, the account name stays.
QCoro::Task<> forgetRememberedPassword(std::shared_ptr<SecureStore> storage = nullptr);

// Stores the session record's JSON under "user"; not waited for.
void saveUserSecurely(const QJsonObject &userJson);

// The secure storage's service name: the app id followed by "_app_config_service".
QString secureServiceName(const QString &app);
QString secureServiceName();

}  // namespace mirrow::app
