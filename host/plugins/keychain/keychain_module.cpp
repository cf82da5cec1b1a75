// The desktop's secret service (GNOME Keyring, KWallet) through QtKeychain: a module of its own, loaded by
// the program's secure storage on first use (keychain_module.h).
#include "keychain_module.h"
#include "keychain_storage.h"
#include "secret_item_label.h"
#include "secret_item_search.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include "async/async_result.h"
#include "platform/secure_storage.h"

namespace mirrow::host {
namespace {


// Whether a failed job was the user's answer to the keyring's prompt (or a keyring left locked): QtKeychain
// names that AccessDenied(ByUser), and some back-ends only say so in the text of another error.
bool isRefusal(QKeychain::Error error, const QString &text)
{
    if (error == QKeychain::AccessDeniedByUser || error == QKeychain::AccessDenied)
        return true;
    static const char *const refusalWords[] = {"cancel", "dismiss", "denied", "locked"};
    for (const char *word : refusalWords)
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

// A keyring that stays locked (its unlock prompt cancelled, or no prompt could be shown: no prompter on the
// bus) does not say so to QtKeychain's Secret Service back-end: a read of a locked item ends as "not found"
// and a removal as done, the item left in place. Taken as they come, the stored sign-in would read as
// signed out, and a sign-out would seem to have forgotten it.
bool mayHideLockedItem(KeychainRequest::Kind kind, KeychainOutcome::Result result)
{
    using Kind = KeychainRequest::Kind;
    using Result = KeychainOutcome::Result;
    return (kind == Kind::Read && result == Result::NotFound) ||
           (kind == Kind::Remove && (result == Result::Done || result == Result::NotFound));
}

// Whether the Secret Service still holds a locked item for the request; asked without a prompt. A Secret
// Service that does not answer (none runs beside KWallet, say) leaves QtKeychain's answer standing.
QCoro::Task<bool> lockedItemRemains(QString service, QString key)
{
    AsyncResult<SecretItemsFound> searched;
    searchSecretItems(QDBusConnection::sessionBus(), service, key,
                      [searched](const SecretItemsFound &found) mutable { searched.resolve(found); });
    const SecretItemsFound found = co_await searched;
    co_return !found.locked.isEmpty();
}

// Starts a job and completes when it has finished; the job deletes itself afterwards.
QCoro::Task<KeychainOutcome> runJob(KeychainRequest request)
{
    QKeychain::Job *job = nullptr;
    switch (request.kind) {
    case KeychainRequest::Kind::Read:
        job = new QKeychain::ReadPasswordJob(request.service);
        break;
    case KeychainRequest::Kind::Write: {
        auto *writer = new QKeychain::WritePasswordJob(request.service);
        writer->setTextData(request.value);
        job = writer;
        break;
    }
    case KeychainRequest::Kind::Remove:
        job = new QKeychain::DeletePasswordJob(request.service);
        break;
    }
    job->setKey(request.key);
    AsyncResult<KeychainOutcome> done;
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job *finished) mutable {
        using Result = KeychainOutcome::Result;
        auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished);
        const QKeychain::Error error = finished->error();
        const Result result = error == QKeychain::NoError            ? Result::Done
                              : error == QKeychain::EntryNotFound    ? Result::NotFound
                              : isRefusal(error, finished->errorString()) ? Result::Refused
                                                                     : Result::Failed;
        done.resolve({result, finished->errorString(), reader ? reader->textData() : QString()});
    });
    job->start();
    KeychainOutcome outcome = co_await done;
    if (mayHideLockedItem(request.kind, outcome.result)) {
        auto checking = lockedItemRemains(request.service, request.key);
        if (co_await std::move(checking))
            outcome = {KeychainOutcome::Result::Refused, QStringLiteral("the keyring is locked"), {}};
    }
    if (request.kind == KeychainRequest::Kind::Write && outcome.result == KeychainOutcome::Result::Done)
        labelSecretItem(QDBusConnection::sessionBus(), request.service, request.key,
                        secretItemLabel(QCoreApplication::applicationName(), request.key));
    co_return outcome;
}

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


std::shared_ptr<platform::SecureStorage> createStorage() { return createKeychainStorage(&runJob); }

}  // namespace
}  // namespace mirrow::host

extern "C" __attribute__((visibility("default"))) const mirrow::host::KeychainModule *mirrowKeychainModule()
{
    static const mirrow::host::KeychainModule module{&mirrow::host::secretServiceOnBus,
                                                     &mirrow::host::keychainAnswers,
                                                     &mirrow::host::createStorage};
    return &module;
}
