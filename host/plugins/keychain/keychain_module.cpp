// The desktop's secret service (GNOME Keyring, KWallet) through QtKeychain: a module of its own, loaded by
// the program's secure storage on first use (keychain_module.h).
#include "keychain_module.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include "async/async_result.h"
#include "platform/platform_error.h"
#include "platform/secure_storage.h"

namespace mirrow::host {
namespace {


struct KeychainOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
};

// Starts a job and completes when it has finished; the job deletes itself afterwards.
QCoro::Task<KeychainOutcome> runJob(QKeychain::Job *job)
{
    AsyncResult<KeychainOutcome> done;
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job *finished) mutable {
        auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished);
        done.resolve({finished->error(), finished->errorString(), reader ? reader->textData() : QString()});
    });
    job->start();
    co_return co_await done;
}

// Items in the Secret Service (GNOME Keyring, KWallet), one per service and key.
class KeychainSecureStorage final : public platform::SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(const QString &key, const platform::SecureStorageOptions &options) override
    {
        auto *job = new QKeychain::ReadPasswordJob(options.service);
        job->setKey(key);
        const KeychainOutcome outcome = co_await runJob(job);
        if (outcome.error == QKeychain::EntryNotFound)
            co_return std::nullopt;
        check(outcome);
        co_return outcome.text;
    }

    QCoro::Task<> write(const QString &key, const QString &value, const platform::SecureStorageOptions &options) override
    {
        auto *job = new QKeychain::WritePasswordJob(options.service);
        job->setKey(key);
        job->setTextData(value);
        check(co_await runJob(job));
    }

    QCoro::Task<> remove(const QString &key, const platform::SecureStorageOptions &options) override
    {
        auto *job = new QKeychain::DeletePasswordJob(options.service);
        job->setKey(key);
        const KeychainOutcome outcome = co_await runJob(job);
        if (outcome.error != QKeychain::EntryNotFound)
            check(outcome);
    }

    QCoro::Task<bool> isSystemSecretStore() override { co_return true; }

private:
    static void check(const KeychainOutcome &outcome)
    {
        if (outcome.error != QKeychain::NoError)
            throw platform::PlatformError(QStringLiteral("keychain: %1").arg(outcome.errorText));
    }
};

constexpr int kBusCallLimitMs = 1500;
constexpr auto kKeychainAnswerLimit = std::chrono::seconds(3);
const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");

// Asks the session bus whether a secret service runs or can be started. Blocking: runs on a worker.
bool secretServiceOnBus()
{
    const QString connectionName = QStringLiteral("mirrow-secret-service-probe");
    bool found = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        if (bus.isConnected()) {
            auto ask = [&](const QString &method) {
                QDBusMessage call = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), method);
                if (method == QLatin1String("NameHasOwner"))
                    call << kSecretsName;
                return bus.call(call, QDBus::Block, kBusCallLimitMs);
            };
            const QDBusMessage owner = ask(QStringLiteral("NameHasOwner"));
            found = owner.type() == QDBusMessage::ReplyMessage && owner.arguments().value(0).toBool();
            if (!found) {
                const QDBusMessage activatable = ask(QStringLiteral("ListActivatableNames"));
                found = activatable.type() == QDBusMessage::ReplyMessage &&
                        activatable.arguments().value(0).toStringList().contains(kSecretsName);
            }
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return found;
}

// True when the keychain answers a read in time (an item that is not there is an answer).
QCoro::Task<bool> keychainAnswers()
{
    AsyncResult<bool> answered;
    QTimer::singleShot(kKeychainAnswerLimit, [answered]() mutable { answered.resolve(false); });
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(platform::SecureStorageOptions::kDefaultService));
    job->setKey(QStringLiteral("mirrow-probe"));
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, [answered](QKeychain::Job *finished) mutable {
        answered.resolve(finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound);
    });
    job->start();
    co_return co_await answered;
}


std::shared_ptr<platform::SecureStorage> createKeychainStorage() { return std::make_shared<KeychainSecureStorage>(); }

}  // namespace
}  // namespace mirrow::host

extern "C" __attribute__((visibility("default"))) const mirrow::host::KeychainModule *mirrowKeychainModule()
{
    static const mirrow::host::KeychainModule module{&mirrow::host::secretServiceOnBus,
                                                     &mirrow::host::keychainAnswers,
                                                     &mirrow::host::createKeychainStorage};
    return &module;
}
