#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <optional>

#include <qcoro/qcorofuture.h>

#include "async/async_result.h"
#include "crypto/secure_random.h"
#include "files/file_lock.h"
#include "files/private_files.h"
#include "platform/platform_registry.h"
#include "platform/secure_storage.h"
#include "keychain/keychain_module.h"
#include "plugins.h"
#include "vault_cipher.h"

namespace mirrow::host {
namespace {

// ---- The encrypted file ---------------------------------------------------------------------------
// Where no secret service answers (headless machines, CI), the items live in one file of the user's
// data folder, readable by the user only: "MSV1", a 12-byte nonce, the 16-byte tag and the AES-256-GCM
// cipher text of the JSON object {service: {key: stored text}}. Its key is derived from a random secret
// in a second file (also 0600) and the machine id, so a copy of the two files is of no use elsewhere.

const QString kVaultName = QStringLiteral("secure-storage.vault");
const QString kSecretName = QStringLiteral("secure-storage.key");
const QString kLockName = QStringLiteral("secure-storage.lock");
constexpr auto kSecureLockWait = std::chrono::seconds(5);

QByteArray machineId()
{
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            return file.readAll().trimmed();
    }
    return {};
}

bool writePrivateFile(const QString &path, const QByteArray &bytes) { return files::writeFileAtomically(path, bytes); }

// What one file operation gives back to the caller's thread.
struct FileOutcome {
    bool ok = true;
    QString error;
    std::optional<QString> value;
};

FileOutcome failure(const QString &error) { return {false, error, std::nullopt}; }

// The file work; runs on the storage's worker, under the lock file.
class Vault {
public:
    explicit Vault(QString folder) : m_folder(std::move(folder)) {}

    // The items; a vault that no longer opens (its secret lost, another machine) is set aside, since
    // nothing can read it any more, and an empty one takes its place.
    std::optional<QJsonObject> load(QString *error) const
    {
        QFile file(path(kVaultName));
        if (!file.exists())
            return QJsonObject();
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the secure storage file: %1").arg(file.errorString());
            return std::nullopt;
        }
        const QByteArray sealed = file.readAll();
        file.close();
        const auto key = vaultKey(false);
        const auto plain = key ? unsealVault(*key, sealed) : std::nullopt;
        const auto document = plain ? QJsonDocument::fromJson(*plain) : QJsonDocument();
        if (!document.isObject()) {
            qWarning("secure storage: the file cannot be opened any more; it is kept aside as .unreadable");
            QFile::remove(path(kVaultName + QStringLiteral(".unreadable")));
            QFile::rename(path(kVaultName), path(kVaultName + QStringLiteral(".unreadable")));
            return QJsonObject();
        }
        return document.object();
    }

    bool save(const QJsonObject &items, QString *error) const
    {
        const auto key = vaultKey(true);
        const auto sealed = key ? sealVault(*key, QJsonDocument(items).toJson(QJsonDocument::Compact)) : std::nullopt;
        if (!sealed || !writePrivateFile(path(kVaultName), *sealed)) {
            *error = QStringLiteral("cannot write the secure storage file");
            return false;
        }
        return true;
    }

    QString path(const QString &name) const { return m_folder + QLatin1Char('/') + name; }

    // What writers killed halfway left behind; only under the lock.
    void removeStaleTemporaries() const
    {
        for (const QString &name : {kVaultName, kSecretName})
            if (const int removed = files::removeStaleTemporaries(path(name)))
                qInfo("secure storage: removed %d temporary file(s) of an interrupted write", removed);
    }

private:
    std::optional<QByteArray> vaultKey(bool create) const
    {
        QByteArray secret;
        QFile file(path(kSecretName));
        if (file.open(QIODevice::ReadOnly))
            secret = file.readAll();
        if (secret.size() != kVaultKeyBytes) {
            if (!create)
                return std::nullopt;
            const auto fresh = engine::secureRandomBytes(kVaultKeyBytes);
            if (!fresh || !writePrivateFile(path(kSecretName), *fresh))
                return std::nullopt;
            secret = *fresh;
        }
        return QMessageAuthenticationCode::hash(QByteArrayLiteral("mirrow secure storage:") + machineId(), secret,
                                                QCryptographicHash::Sha256);
    }

    QString m_folder;
};

// One operation on the vault: `change` edits the items of one service and says whether to save them. The
// first operation of a run (`tidy`) also removes what killed writers left.
template <typename Change>
FileOutcome underLock(const QString &folder, bool tidy, Change change)
{
    if (!files::ensurePrivateFolder(folder))
        return failure(QStringLiteral("cannot make the secure storage folder"));
    Vault vault(folder);
    QString error;
    const auto lock = files::FileLock::acquire(vault.path(kLockName), kSecureLockWait, &error);
    if (!lock)
        return failure(QStringLiteral("the secure storage file is locked: %1").arg(error));
    if (tidy)
        vault.removeStaleTemporaries();
    auto items = vault.load(&error);
    if (!items)
        return failure(error);
    FileOutcome outcome;
    if (change(*items, outcome) && !vault.save(*items, &error))
        return failure(error);
    return outcome;
}

class FileSecureStorage final : public platform::SecureStorage {
public:
    explicit FileSecureStorage(QString folder) : m_folder(std::move(folder)) { m_worker.setMaxThreadCount(1); }

    QCoro::Task<std::optional<QString>> read(const QString &key, const platform::SecureStorageOptions &options) override
    {
        auto work = [folder = m_folder, tidy = firstOperation(), service = options.service, key] {
            return underLock(folder, tidy, [&](QJsonObject &items, FileOutcome &outcome) {
                const QJsonValue value = items.value(service).toObject().value(key);
                if (value.isString())
                    outcome.value = value.toString();
                return false;
            });
        };
        QFuture<FileOutcome> done = QtConcurrent::run(&m_worker, work);
        co_return unwrap(co_await done);
    }

    QCoro::Task<> write(const QString &key, const QString &value, const platform::SecureStorageOptions &options) override
    {
        auto work = [folder = m_folder, tidy = firstOperation(), service = options.service, key, value] {
            return underLock(folder, tidy, [&](QJsonObject &items, FileOutcome &) {
                QJsonObject entries = items.value(service).toObject();
                entries.insert(key, value);
                items.insert(service, entries);
                return true;
            });
        };
        QFuture<FileOutcome> done = QtConcurrent::run(&m_worker, work);
        unwrap(co_await done);
    }

    QCoro::Task<> remove(const QString &key, const platform::SecureStorageOptions &options) override
    {
        auto work = [folder = m_folder, tidy = firstOperation(), service = options.service, key] {
            return underLock(folder, tidy, [&](QJsonObject &items, FileOutcome &) {
                QJsonObject entries = items.value(service).toObject();
                if (!entries.contains(key))
                    return false;
                entries.remove(key);
                if (entries.isEmpty())
                    items.remove(service);
                else
                    items.insert(service, entries);
                return true;
            });
        };
        QFuture<FileOutcome> done = QtConcurrent::run(&m_worker, work);
        unwrap(co_await done);
    }

private:
    bool firstOperation() { return !std::exchange(m_opened, true); }

    static std::optional<QString> unwrap(const FileOutcome &outcome)
    {
        if (!outcome.ok)
            throw platform::PlatformError(outcome.error);
        return outcome.value;
    }

    QString m_folder;
    bool m_opened = false;
    // One operation at a time, in the order issued; its destruction waits for the running one. Each future is
    // made in a statement of its own: GCC 12 destroys a lambda inside a co_await expression twice.
    QThreadPool m_worker;
};

// ---- The choice, made once per run ------------------------------------------------------------------

QCoro::Task<> chooseBackend(QString folder, QString modulePath,
                            AsyncResult<std::shared_ptr<platform::SecureStorage>> choice)
{
    const QString forced = qEnvironmentVariable("MIRROW_SECURE_STORAGE");
    std::shared_ptr<platform::SecureStorage> chosen;
    const char *name = "secret service";
    if (forced != QLatin1String("file")) {
        const bool mustUse = forced == QLatin1String("keychain");
        // The bus check is a look at the environment; only loading the module (and the bus libraries it
        // pulls in) goes to a worker, so a machine without a bus starts no thread for it.
        const KeychainModule *module = nullptr;
        if (mustUse || sessionBusMayExist()) {
            QFuture<const KeychainModule *> loading =
                QtConcurrent::run([modulePath] { return loadKeychainModule(modulePath); });
            module = co_await loading;
        }
        bool useKeychain = module && mustUse;
        if (module && !mustUse) {
            QFuture<bool> asking = QtConcurrent::run(module->secretServiceOnBus);
            const bool onBus = co_await asking;
            if (onBus) {
                auto answering = module->keychainAnswers();
                useKeychain = co_await answering;
            }
        }
        if (useKeychain)
            chosen = module->createStorage();
    }
    if (!chosen) {
        chosen = std::make_shared<FileSecureStorage>(folder);
        name = "encrypted file";
    }
    qInfo("secure storage: %s", name);
    choice.resolve(std::move(chosen));
    co_return;
}

// Looks for a secret service when the first operation comes (a process that ends at once, as the driver
// uninstall does, never starts the look-up); operations issued before the choice is made wait for it and
// then run in the order they were issued. Used from the thread that created it (the UI thread).
class ChoosingSecureStorage final : public platform::SecureStorage {
public:
    ChoosingSecureStorage(QString folder, QString modulePath)
        : m_folder(std::move(folder)), m_modulePath(std::move(modulePath))
    {
    }

    QCoro::Task<std::optional<QString>> read(const QString &key, const platform::SecureStorageOptions &options) override
    {
        const QString name = key;
        const platform::SecureStorageOptions opts = options;
        auto choice = chosen();
        auto backend = co_await choice;
        co_return co_await backend->read(name, opts);
    }

    QCoro::Task<> write(const QString &key, const QString &value, const platform::SecureStorageOptions &options) override
    {
        const QString name = key;
        const QString text = value;
        const platform::SecureStorageOptions opts = options;
        auto choice = chosen();
        auto backend = co_await choice;
        co_await backend->write(name, text, opts);
    }

    QCoro::Task<> remove(const QString &key, const platform::SecureStorageOptions &options) override
    {
        const QString name = key;
        const platform::SecureStorageOptions opts = options;
        auto choice = chosen();
        auto backend = co_await choice;
        co_await backend->remove(name, opts);
    }

private:
    AsyncResult<std::shared_ptr<platform::SecureStorage>> chosen()
    {
        if (!m_choosing) {
            m_choosing = true;
            chooseBackend(m_folder, m_modulePath, m_choice);
        }
        return m_choice;
    }

    QString m_folder;
    QString m_modulePath;
    bool m_choosing = false;
    AsyncResult<std::shared_ptr<platform::SecureStorage>> m_choice;
};

}  // namespace

std::shared_ptr<platform::SecureStorage> createFileSecureStorage(const QString &folder)
{
    return std::make_shared<FileSecureStorage>(folder);
}

std::shared_ptr<platform::SecureStorage> createSecureStorage(const QString &folder, const QString &programFolder)
{
    const QString modules = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    return std::make_shared<ChoosingSecureStorage>(folder, modules + QLatin1Char('/') +
                                                               QLatin1String(kKeychainModuleFile));
}

void registerSecureStorage(engine::PluginRegistrar *)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    platform::registry().provide<platform::SecureStorage>(createSecureStorage(folder));
}

}  // namespace mirrow::host
