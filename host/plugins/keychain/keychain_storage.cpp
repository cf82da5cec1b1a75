#include "keychain_storage.h"

#include "async/async_result.h"
#include "platform/platform_error.h"
#include "platform/secure_storage.h"

namespace mirrow::host {
namespace {

using Kind = KeychainRequest::Kind;
using Result = KeychainOutcome::Result;

// Items in the Secret Service (GNOME Keyring, KWallet), one per service and key.
class KeychainSecureStorage final : public platform::SecureStorage {
public:
    explicit KeychainSecureStorage(KeychainJobs jobs) : m_jobs(std::move(jobs)) { m_lastDone.resolve(true); }

    QCoro::Task<std::optional<QString>> read(const QString &key, const platform::SecureStorageOptions &options) override
    {
        KeychainRequest request{Kind::Read, options.service, key, {}};
        const KeychainOutcome outcome = co_await run(std::move(request));
        if (outcome.result == Result::NotFound)
            co_return std::nullopt;
        check(outcome);
        co_return outcome.text;
    }

    QCoro::Task<> write(const QString &key, const QString &value, const platform::SecureStorageOptions &options) override
    {
        KeychainRequest request{Kind::Write, options.service, key, value};
        const KeychainOutcome outcome = co_await run(std::move(request));
        check(outcome);
    }

    QCoro::Task<> remove(const QString &key, const platform::SecureStorageOptions &options) override
    {
        KeychainRequest request{Kind::Remove, options.service, key, {}};
        const KeychainOutcome outcome = co_await run(std::move(request));
        if (outcome.result != Result::NotFound)
            check(outcome);
    }

    QCoro::Task<bool> isSystemSecretStore() override { co_return true; }

private:
    // One job at a time, in the order issued: operations issued while a prompt is up wait for its answer
    // instead of raising prompts of their own.
    QCoro::Task<KeychainOutcome> run(KeychainRequest request)
    {
        const AsyncResult<bool> previous = m_lastDone;
        AsyncResult<bool> mine;
        m_lastDone = mine;
        co_await previous;
        KeychainOutcome outcome = refused();
        try {
            if (!m_refused) {
                auto job = m_jobs(std::move(request));
                outcome = co_await std::move(job);
                if (outcome.result == Result::Refused) {
                    m_refused = true;
                    outcome = refused();
                }
            }
        } catch (...) {
            mine.resolve(true);
            throw;
        }
        mine.resolve(true);
        co_return outcome;
    }

    static KeychainOutcome refused() { return {Result::Refused, QString::fromLatin1(kKeychainRefusedReason), {}}; }

    static void check(const KeychainOutcome &outcome)
    {
        if (outcome.result == Result::Refused)
            throw platform::PlatformError(outcome.errorText);
        if (outcome.result != Result::Done)
            throw platform::PlatformError(QStringLiteral("keychain: %1").arg(outcome.errorText));
    }

    KeychainJobs m_jobs;
    // Resolved when the last operation issued has ended.
    AsyncResult<bool> m_lastDone;
    // Set for the rest of the run by the first refused prompt.
    bool m_refused = false;
};

}  // namespace

std::shared_ptr<platform::SecureStorage> createKeychainStorage(KeychainJobs jobs)
{
    return std::make_shared<KeychainSecureStorage>(std::move(jobs));
}

}  // namespace mirrow::host
