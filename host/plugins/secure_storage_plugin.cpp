#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstring>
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
#include "vault_files.h"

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
// The app keeps a few kilobytes of secrets; a vault this large was not written by this program, and none
// larger is written, so every vault it writes can be read back.
constexpr qsizetype kMaxVaultBytes = 16 * 1024 * 1024;
// A machine id is 32 hexadecimal digits and a line end.
constexpr qsizetype kMaxMachineIdBytes = 4096;

QByteArray readMachineId()
{
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const VaultFileRead read = readVaultFile(QString::fromLatin1(path), kMaxMachineIdBytes);
        if (read.result == VaultFileRead::Result::Read)
            return read.bytes.trimmed();
    }
    return {};
}

bool writePrivateFile(const QString &path, const QByteArray &bytes) { return files::writeFileAtomically(path, bytes); }

// ---- What the worker keeps between operations -------------------------------------------------------

// A start reads several items in a row; opening the vault for each would derive the key and decrypt the
// whole file every time. The worker keeps what it read last with the files it came from, and every
// operation, under the lock, checks that the paths still name those files before using it, since another
// process may have written in between.
struct VaultMemory {
    bool tidied = false;
    std::optional<QByteArray> machineId;
    // The key derived from the secret in `secretFile`.
    HeldVaultFile secretFile;
    QByteArray key;
    // The items of `vaultFile`, sealed under that key.
    HeldVaultFile vaultFile;
    QJsonObject items;

    void forgetVault()
    {
        vaultFile = {};
        items = {};
    }
    void forgetFiles()
    {
        forgetVault();
        secretFile = {};
        key.clear();
    }
};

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
    Vault(QString folder, VaultMemory &memory) : m_folder(std::move(folder)), m_memory(memory) {}

    // The items; a vault that no longer opens (its secret lost, another machine) is set aside, since
    // nothing can read it any more, and an empty one takes its place.
    std::optional<QJsonObject> load(QString *error)
    {
        const QString vaultPath = path(kVaultName);
        if (m_memory.vaultFile.isAt(vaultPath) && m_memory.secretFile.isAt(path(kSecretName)))
            return m_memory.items;
        m_memory.forgetVault();
        VaultFileRead read = readVaultFile(vaultPath, kMaxVaultBytes);
        if (read.result == VaultFileRead::Result::Missing)
            return QJsonObject();
        if (read.result == VaultFileRead::Result::Failed) {
            m_memory.forgetFiles();
            *error = QStringLiteral("cannot read the secure storage file: %1").arg(read.error);
            return std::nullopt;
        }
        const auto key = read.result == VaultFileRead::Result::Read ? vaultKey(false) : std::nullopt;
        const auto plain = key ? unsealVault(*key, read.bytes) : std::nullopt;
        const auto document = plain ? QJsonDocument::fromJson(*plain) : QJsonDocument();
        if (!document.isObject()) {
            m_memory.forgetFiles();
            qWarning("secure storage: the file cannot be opened any more; it is kept aside as .unreadable");
            QFile::remove(path(kVaultName + QStringLiteral(".unreadable")));
            QFile::rename(vaultPath, path(kVaultName + QStringLiteral(".unreadable")));
            return QJsonObject();
        }
        m_memory.items = document.object();
        m_memory.vaultFile = std::move(read.file);
        return m_memory.items;
    }

    bool save(const QJsonObject &items, QString *error)
    {
        const QString vaultPath = path(kVaultName);
        const auto key = vaultKey(true);
        const auto sealed = key ? sealVault(*key, QJsonDocument(items).toJson(QJsonDocument::Compact)) : std::nullopt;
        if (!sealed || sealed->size() > kMaxVaultBytes || !writePrivateFile(vaultPath, *sealed)) {
            m_memory.forgetFiles();
            *error = QStringLiteral("cannot write the secure storage file");
            return false;
        }
        m_memory.vaultFile = HeldVaultFile::at(vaultPath, sealed->size());
        m_memory.items = items;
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
    std::optional<QByteArray> vaultKey(bool create)
    {
        const QString secretPath = path(kSecretName);
        if (m_memory.secretFile.isAt(secretPath))
            return m_memory.key;
        m_memory.secretFile = {};
        m_memory.key.clear();
        VaultFileRead read = readVaultFile(secretPath, kVaultKeyBytes);
        QByteArray secret;
        HeldVaultFile secretFile;
        if (read.result == VaultFileRead::Result::Read && read.bytes.size() == kVaultKeyBytes) {
            secret = std::move(read.bytes);
            secretFile = std::move(read.file);
        } else {
            if (!create)
                return std::nullopt;
            const auto fresh = engine::secureRandomBytes(kVaultKeyBytes);
            if (!fresh || !writePrivateFile(secretPath, *fresh))
                return std::nullopt;
            secret = *fresh;
            secretFile = HeldVaultFile::at(secretPath, kVaultKeyBytes);
        }
        if (!m_memory.machineId)
            m_memory.machineId = readMachineId();
        const QByteArray context = QByteArrayLiteral("mirrow secure storage:") + *m_memory.machineId;
        m_memory.key = QMessageAuthenticationCode::hash(context, secret, QCryptographicHash::Sha256);
        m_memory.secretFile = std::move(secretFile);
        return m_memory.key;
    }

    QString m_folder;
    VaultMemory &m_memory;
};

// One operation on the vault: `change` edits the items of one service and says whether to save them. The
// first operation of a run also removes what killed writers left.
template <typename Change>
FileOutcome underLock(const QString &folder, VaultMemory &memory, const Change &change)
{
    const bool tidy = !std::exchange(memory.tidied, true);
    if (!files::ensurePrivateFolder(folder))
        return failure(QStringLiteral("cannot make the secure storage folder"));
    Vault vault(folder, memory);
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

// The storage's one worker and what it keeps between operations. Its pool has one thread, so jobs run one
// at a time in the order issued, and the pool hands out the next only after the last has returned; the
// memory is reached only from inside those jobs, so it needs no lock of its own.
class VaultWorker {
public:
    explicit VaultWorker(QString folder) : m_folder(std::move(folder)) { m_pool.setMaxThreadCount(1); }

    template <typename Change>
    QFuture<FileOutcome> run(Change change)
    {
        return QtConcurrent::run(&m_pool, [this, change = std::move(change)] {
            return underLock(m_folder, m_memory, change);
        });
    }

private:
    const QString m_folder;
    VaultMemory m_memory;
    // Declared last, so destroyed first: its destruction waits for the running and queued jobs while the
    // memory they use still exists.
    QThreadPool m_pool;
};

class FileSecureStorage final : public platform::SecureStorage {
public:
    explicit FileSecureStorage(QString folder) : m_worker(std::move(folder)) {}

    // Each future is made in a statement of its own: GCC 12 destroys a lambda inside a co_await expression
    // twice.
    QCoro::Task<std::optional<QString>> read(const QString &key, const platform::SecureStorageOptions &options) override
    {
        auto change = [service = options.service, key](QJsonObject &items, FileOutcome &outcome) {
            const QJsonValue value = items.value(service).toObject().value(key);
            if (value.isString())
                outcome.value = value.toString();
            return false;
        };
        QFuture<FileOutcome> done = m_worker.run(std::move(change));
        co_return unwrap(co_await done);
    }

    QCoro::Task<> write(const QString &key, const QString &value, const platform::SecureStorageOptions &options) override
    {
        auto change = [service = options.service, key, value](QJsonObject &items, FileOutcome &) {
            QJsonObject entries = items.value(service).toObject();
            // The text the vault holds already costs no write.
            if (entries.value(key) == QJsonValue(value))
                return false;
            entries.insert(key, value);
            items.insert(service, entries);
            return true;
        };
        QFuture<FileOutcome> done = m_worker.run(std::move(change));
        unwrap(co_await done);
    }

    QCoro::Task<> remove(const QString &key, const platform::SecureStorageOptions &options) override
    {
        auto change = [service = options.service, key](QJsonObject &items, FileOutcome &) {
            QJsonObject entries = items.value(service).toObject();
            if (!entries.contains(key))
                return false;
            entries.remove(key);
            if (entries.isEmpty())
                items.remove(service);
            else
                items.insert(service, entries);
            return true;
        };
        QFuture<FileOutcome> done = m_worker.run(std::move(change));
        unwrap(co_await done);
    }

private:
    static std::optional<QString> unwrap(const FileOutcome &outcome)
    {
        if (!outcome.ok)
            throw platform::PlatformError(outcome.error);
        return outcome.value;
    }

    // One operation at a time, in the order issued.
    VaultWorker m_worker;
};

// ---- The choice ---------------------------------------------------------------------------------------

// Once the items went to the secret service, this file in the data folder says so: a later start whose
// secret service is missing or locked must not read the (empty or stale) encrypted file as "nothing stored".
const QString kLocationName = QStringLiteral("secure-storage.location");
const QByteArray kSecretServiceLocation = QByteArrayLiteral("secret-service\n");
// How long a choice that found the secret service unavailable stands before the next operation looks again.
constexpr auto kLookAgainAfter = std::chrono::seconds(5);

bool itemsLiveInSecretService(const QString &folder)
{
    const VaultFileRead read = readVaultFile(folder + QLatin1Char('/') + kLocationName, 64);
    return read.result == VaultFileRead::Result::Read && read.bytes == kSecretServiceLocation;
}

void noteItemsInSecretService(const QString &folder)
{
    if (!itemsLiveInSecretService(folder) && files::ensurePrivateFolder(folder))
        writePrivateFile(folder + QLatin1Char('/') + kLocationName, kSecretServiceLocation);
}

// Stands in for the secret service that holds the items while it does not answer: every operation fails
// with the reason, so the app keeps what it has and tries again, instead of reading an empty store.
class UnavailableSecureStorage final : public platform::SecureStorage {
public:
    explicit UnavailableSecureStorage(QString reason) : m_reason(std::move(reason)) {}

    QCoro::Task<std::optional<QString>> read(const QString &, const platform::SecureStorageOptions &) override
    {
        throw platform::PlatformError(m_reason);
        co_return std::nullopt;
    }
    QCoro::Task<> write(const QString &, const QString &, const platform::SecureStorageOptions &) override
    {
        throw platform::PlatformError(m_reason);
        co_return;
    }
    QCoro::Task<> remove(const QString &, const platform::SecureStorageOptions &) override
    {
        throw platform::PlatformError(m_reason);
        co_return;
    }
    QCoro::Task<bool> isSystemSecretStore() override
    {
        throw platform::PlatformError(m_reason);
        co_return false;
    }

private:
    QString m_reason;
};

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
        if (useKeychain) {
            chosen = module->createStorage();
            noteItemsInSecretService(folder);
        }
    }
    if (!chosen && forced != QLatin1String("file") && itemsLiveInSecretService(folder)) {
        chosen = std::make_shared<UnavailableSecureStorage>(
            QStringLiteral("the desktop's secret service does not answer (not running, or locked)"));
        name = "secret service, not answering";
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

    QCoro::Task<bool> isSystemSecretStore() override
    {
        auto choice = chosen();
        auto backend = co_await choice;
        co_return co_await backend->isSystemSecretStore();
    }

private:
    AsyncResult<std::shared_ptr<platform::SecureStorage>> chosen()
    {
        // A secret service that did not answer is looked for again by a later operation.
        if (m_choosing && m_choice.isDone() && m_choice.peek() &&
            std::dynamic_pointer_cast<UnavailableSecureStorage>(*m_choice.peek()) && m_chosenAt.isValid() &&
            m_chosenAt.elapsed() >= std::chrono::milliseconds(kLookAgainAfter).count()) {
            m_choosing = false;
            m_choice = {};
        }
        if (!m_choosing) {
            m_choosing = true;
            m_chosenAt.invalidate();
            AsyncResult<std::shared_ptr<platform::SecureStorage>> choice = m_choice;
            chooseBackend(m_folder, m_modulePath, choice);
            noteWhenChosen(choice);
        }
        return m_choice;
    }

    QCoro::Task<> noteWhenChosen(AsyncResult<std::shared_ptr<platform::SecureStorage>> choice)
    {
        co_await choice;
        m_chosenAt.start();
    }

    QString m_folder;
    QString m_modulePath;
    bool m_choosing = false;
    QElapsedTimer m_chosenAt;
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
