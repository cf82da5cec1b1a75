#include "secure_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/guarded_scope.h"
#include "core/identity/app_identity.h"
#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "core/service_locator.h"
#include "platform/platform_registry.h"
#include "stored_text_cipher.h"

namespace mirrow::app {
namespace {

const QString kUserKey = QStringLiteral("user");
const QString kPasswordKey = QStringLiteral("password");

platform::SecureStorageOptions appOptions(QString serviceName)
{
    return {std::move(serviceName), platform::SecureAccessibility::FirstUnlockThisDeviceOnly, false};
}

std::shared_ptr<SecureStore> storageOrLocator(std::shared_ptr<SecureStore> storage)
{
    return storage ? std::move(storage) : ServiceLocator::instance().get<SecureStore>();
}

// The given store, else the locator's; none when the locator has none.
std::shared_ptr<SecureStore> storageOrNone(std::shared_ptr<SecureStore> storage)
{
    try {
        return storageOrLocator(std::move(storage));
    } catch (const ServiceLocatorError &) {
        // The locator has no secure store (yet): the callers treat none as absent.
        return nullptr;
    } catch (...) {
        logCaught(QStringLiteral("Finding the secure store"));
        return nullptr;
    }
}

QCoro::Task<> writeUser(QString json) { co_await secureWrite(kUserKey, std::move(json)); }

using StoredForms = QHash<QString, QString>;

// `stored`, or the stored form last seen for `key` when both hold the same value: each encryption draws a
// fresh IV, so a value written again as it stands would otherwise reach the back-end as a change and
// have the vault sealed and synced again for nothing.
QString sameStoredForm(const StoredForms &last, const QString &key, const QString &stored)
{
    const auto seen = last.constFind(key);
    if (seen == last.constEnd() || *seen == stored)
        return stored;
    // "" is also what a text that does not decrypt gives: only a value that decrypts is matched.
    const QString plain = decryptStoredText(stored);
    return !plain.isEmpty() && decryptStoredText(*seen) == plain ? *seen : stored;
}

}  // namespace

SecureStore::SecureStore(QString serviceName, std::shared_ptr<platform::SecureStorage> backend)
    : m_options(appOptions(std::move(serviceName))), m_backend(std::move(backend))
{
}

SecureStore::SecureStore(platform::SecureStorageOptions options, std::shared_ptr<platform::SecureStorage> backend)
    : m_options(std::move(options)), m_backend(std::move(backend))
{
}

SecureStore::~SecureStore() = default;

std::shared_ptr<SecureStore> SecureStore::withPlatformDefaults(std::shared_ptr<platform::SecureStorage> backend)
{
    return std::make_shared<SecureStore>(platform::SecureStorageOptions::platformDefaults(), std::move(backend));
}

std::shared_ptr<platform::SecureStorage> SecureStore::backend() const
{
    return m_backend ? m_backend : platform::require<platform::SecureStorage>();
}

QCoro::Task<std::optional<QString>> SecureStore::readStored(QString key)
{
    // The store outlives the read when it is shared; its memory of stored forms is written after the wait.
    const auto keep = weak_from_this().lock();
    auto storage = backend();
    std::optional<QString> stored = co_await storage->read(key, m_options);
    if (stored)
        m_lastStoredForms.insert(key, *stored);
    else
        m_lastStoredForms.remove(key);
    co_return stored;
}

// A value written again as it stands is handed on in the stored form the back-end holds, so it sees no
// change and leaves its file alone.
QCoro::Task<> SecureStore::writeStored(QString key, std::optional<QString> stored)
{
    const auto keep = weak_from_this().lock();
    auto storage = backend();
    if (stored) {
        stored = sameStoredForm(m_lastStoredForms, key, *stored);
        co_await storage->write(key, *stored, m_options);
        m_lastStoredForms.insert(key, *stored);
    } else {
        m_lastStoredForms.remove(key);
        co_await storage->remove(key, m_options);
    }
}

QCoro::Task<> SecureStore::deleteStored(QString key) { return writeStored(std::move(key), std::nullopt); }

QCoro::Task<bool> SecureStore::write(QString key, std::optional<QString> value)
{
    return secureWrite(std::move(key), std::move(value), 5, shared_from_this());
}

QCoro::Task<std::optional<QString>> SecureStore::read(QString key)
{
    return secureRead(std::move(key), 5, shared_from_this());
}

QCoro::Task<bool> SecureStore::keepsPasswords()
{
    try {
        auto storage = backend();
        co_return co_await storage->isSystemSecretStore();
    } catch (...) {
        // Unknown counts as not kept, the careful answer for a password.
        logCaught(QStringLiteral("Asking whether the secure store keeps passwords"));
        co_return false;
    }
}

QCoro::Task<bool> rememberPassword(QString password, std::shared_ptr<SecureStore> storage)
{
    std::shared_ptr<SecureStore> store = storageOrNone(std::move(storage));
    if (!store)
        co_return false;
    const bool kept = co_await store->keepsPasswords();
    if (!kept) {
        co_await secureWrite(kPasswordKey, std::nullopt, 5, store);
        co_return false;
    }
    co_return co_await secureWrite(kPasswordKey, std::move(password), 5, store);
}

QCoro::Task<std::optional<QString>> rememberedPassword(std::shared_ptr<SecureStore> storage)
{
    std::shared_ptr<SecureStore> store = storageOrNone(std::move(storage));
    if (!store)
        co_return std::nullopt;
    const bool kept = co_await store->keepsPasswords();
    if (!kept) {
        co_await secureWrite(kPasswordKey, std::nullopt, 5, store);
        co_return std::nullopt;
    }
    co_return co_await secureRead(kPasswordKey, 5, store);
}

QCoro::Task<> forgetRememberedPassword(std::shared_ptr<SecureStore> storage)
{
    std::shared_ptr<SecureStore> store = storageOrNone(std::move(storage));
    if (store)
        co_await secureWrite(kPasswordKey, std::nullopt, 5, store);
}

QCoro::Task<bool> secureWrite(QString key, std::optional<QString> value, int retries, std::shared_ptr<SecureStore> storage)
{
    for (int retriesLeft = retries;; --retriesLeft) {
        bool platformFailure = false;
        try {
            auto store = storageOrLocator(storage);
            if (!value) {
                co_await store->deleteStored(key);
                co_return true;
            }
            const QString stored = encryptForStorage(*value);
            if (stored.isEmpty()) {
                // Nothing to retry: the key stays as it was rather than losing its old value.
                debugLog(QStringLiteral("secure write of %1: the value could not be encrypted").arg(key));
                co_return false;
            }
            co_await store->writeStored(key, stored);
            co_return true;
        } catch (const platform::PlatformError &) {
            platformFailure = true;
        } catch (...) {
            logCaught(QStringLiteral("Writing to the secure store"));
        }
        if (!platformFailure || retriesLeft <= 0) {
            // The caller hears of it and the stored value stays the old one; the log keeps the failure.
            co_await logToFile(QStringLiteral("secure write of %1 failed").arg(key));
            co_return false;
        }
    }
}

QCoro::Task<std::optional<QString>> secureRead(QString key, int retries, std::shared_ptr<SecureStore> storage,
                                               OnReadFailure failure)
{
    for (int retriesLeft = retries;; --retriesLeft) {
        bool platformFailure = false;
        QString reason;
        try {
            auto store = storageOrLocator(storage);
            const std::optional<QString> stored = co_await store->readStored(key);
            if (!stored)
                co_return std::nullopt;
            co_return decryptStoredText(*stored);
        } catch (const platform::PlatformError &error) {
            platformFailure = true;
            reason = QString::fromUtf8(error.what());
        } catch (...) {
            logCaught(QStringLiteral("Reading from the secure store"));
        }
        if (!platformFailure || retriesLeft <= 0) {
            debugLog(QStringLiteral("secure read of %1 failed").arg(key));
            if (platformFailure && failure == OnReadFailure::Raises)
                throw SecureStorageUnavailable(reason);
            co_return std::nullopt;
        }
    }
}

QCoro::Task<std::optional<QJsonValue>> storedFallbackJson(QString key)
{
    std::optional<QJsonValue> value;
    try {
        if (ServiceLocator::instance().isReady<SecureStore>())
            value = co_await secureReadJson(key);
    } catch (...) {
        logCaught(QStringLiteral("Reading the secure store's fallback"));
        value.reset();
    }
    co_return value;
}

QCoro::Task<std::optional<QJsonValue>> secureReadJson(QString key, std::shared_ptr<SecureStore> storage,
                                                      OnReadFailure failure)
{
    const std::optional<QString> text = co_await secureRead(key, 5, std::move(storage), failure);
    if (!text)
        co_return std::nullopt;
    // Wrapped in a list, so a bare number or text decodes too.
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(QByteArray("[") + text->toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        co_return std::nullopt;
    co_return document.array().at(0);
}

void saveUserSecurely(const QJsonObject &userJson)
{
    detach(writeUser(QString::fromUtf8(QJsonDocument(userJson).toJson(QJsonDocument::Compact))));
}

QString secureServiceName(const QString &app) { return app + QStringLiteral("_app_config_service"); }

QString secureServiceName() { return secureServiceName(AppIdentity::app()); }

}  // namespace mirrow::app
