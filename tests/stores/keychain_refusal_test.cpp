// The secret service's storage when the keyring asks the user (to unlock it, or to choose a password for a
// new one) and the user cancels: one prompt per start, and every operation still ends.
#include <gtest/gtest.h>

#include <QHash>
#include <QTimer>

#include "async/async_result.h"
#include "file_work.h"
#include "platform/platform_error.h"
#include "platform/secure_storage.h"
#include "plugins/keychain/keychain_storage.h"

using namespace mirrow;
using mirrow::test::awaitFileWork;

namespace keychain_refusal {

const platform::SecureStorageOptions kKeyringOptions{QStringLiteral("com.example_app_config_service"),
                                              platform::SecureAccessibility::FirstUnlockThisDeviceOnly, false};

// A keyring that is locked (or not made yet): every operation raises its prompt, answered a moment later,
// as a user does, with Cancel unless `accepts`; once accepted, it stays unlocked.
struct PromptingKeyring {
    bool accepts = false;
    bool locked = true;
    int prompts = 0;
    QHash<QString, QString> items;

    host::KeychainJobs jobs()
    {
        return [this](host::KeychainRequest request) { return answer(std::move(request)); };
    }

    QCoro::Task<host::KeychainOutcome> answer(host::KeychainRequest request)
    {
        using Result = host::KeychainOutcome::Result;
        if (locked) {
            ++prompts;
            AsyncResult<bool> answered;
            QTimer::singleShot(10, [answered]() mutable { answered.resolve(true); });
            co_await answered;
            if (!accepts)
                co_return host::KeychainOutcome{Result::Refused, QStringLiteral("Cancelled"), {}};
            locked = false;
        }
        const QString name = request.service + QLatin1Char('/') + request.key;
        switch (request.kind) {
        case host::KeychainRequest::Kind::Read:
            if (!items.contains(name))
                co_return host::KeychainOutcome{Result::NotFound, {}, {}};
            co_return host::KeychainOutcome{Result::Done, {}, items.value(name)};
        case host::KeychainRequest::Kind::Write:
            items.insert(name, request.value);
            break;
        case host::KeychainRequest::Kind::Remove:
            items.remove(name);
            break;
        }
        co_return host::KeychainOutcome{};
    }
};

// What a start does with the secure values: several reads and writes issued together, each tried again
// a few times on failure.
struct StartOutcome {
    int ended = 0, failed = 0;
    QString lastReason;
};

StartOutcome runStart(platform::SecureStorage &storage)
{
    constexpr int kTriesPerItem = 6;
    StartOutcome outcome;
    auto tryOnce = [&](QCoro::Task<> operation) {
        try {
            awaitFileWork(std::move(operation));
        } catch (const platform::PlatformError &error) {
            ++outcome.failed;
            outcome.lastReason = QString::fromUtf8(error.what());
        }
        ++outcome.ended;
    };
    auto readUser = [&storage]() -> QCoro::Task<> { co_await storage.read(QStringLiteral("user"), kKeyringOptions); };
    // Issued together, before the first prompt is answered.
    auto first = readUser();
    auto second = storage.write(QStringLiteral("deviceID"), QStringLiteral("d-1"), kKeyringOptions);
    auto third = storage.remove(QStringLiteral("password"), kKeyringOptions);
    tryOnce(std::move(first));
    tryOnce(std::move(second));
    tryOnce(std::move(third));
    for (int attempt = 0; attempt < kTriesPerItem; ++attempt) {
        tryOnce(readUser());
        tryOnce(storage.write(QStringLiteral("deviceID"), QStringLiteral("d-1"), kKeyringOptions));
    }
    return outcome;
}

TEST(KeychainPrompt, OnePromptPerStartWhateverTheAnswer)
{
    const struct {
        const char *name;
        bool accepts;
        bool failures;
    } cases[] = {
        {"cancelled: every operation ends with the reason, none asks again", false, true},
        {"unlocked: the operations go through", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PromptingKeyring keyring;
        keyring.accepts = c.accepts;
        keyring.items.insert(kKeyringOptions.service + QStringLiteral("/user"), QStringLiteral("{\"token\":\"t\"}"));
        auto storage = host::createKeychainStorage(keyring.jobs());
        const StartOutcome outcome = runStart(*storage);
        EXPECT_EQ(keyring.prompts, 1);
        EXPECT_EQ(outcome.ended, 15) << "every operation ended";
        if (c.failures) {
            EXPECT_EQ(outcome.failed, outcome.ended);
            EXPECT_TRUE(outcome.lastReason.contains(QLatin1String("keyring stays locked")))
                << outcome.lastReason.toStdString();
        } else {
            EXPECT_EQ(outcome.failed, 0);
            EXPECT_EQ(keyring.items.value(kKeyringOptions.service + QStringLiteral("/deviceID")), QStringLiteral("d-1"));
        }
    }
}

// An ordinary failure (the service went away) is no answer of the user's: a later operation asks again.
TEST(KeychainPrompt, AnOrdinaryFailureIsTriedAgain)
{
    int calls = 0;
    auto storage = host::createKeychainStorage([&calls](host::KeychainRequest) -> QCoro::Task<host::KeychainOutcome> {
        ++calls;
        co_return host::KeychainOutcome{calls == 1 ? host::KeychainOutcome::Result::Failed
                                                   : host::KeychainOutcome::Result::Done,
                                        QStringLiteral("The name is not activatable"), QStringLiteral("v")};
    });
    EXPECT_THROW(awaitFileWork(storage->read(QStringLiteral("k"), kKeyringOptions)), platform::PlatformError);
    EXPECT_EQ(awaitFileWork(storage->read(QStringLiteral("k"), kKeyringOptions)), QStringLiteral("v"));
    EXPECT_EQ(calls, 2);
}

}  // namespace keychain_refusal
