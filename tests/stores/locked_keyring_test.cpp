// The program's secure storage in the desktop's keyring, as the program uses it: the secret service module
// beside the program, QtKeychain and libsecret, against a keyring played on a session bus of the test's own.
// A keyring that stays locked (its unlock prompt cancelled, or no prompter to show one) must not read as
// an empty one.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "file_work.h"
#include "platform/platform_error.h"
#include "platform/secure_storage.h"
#include "plugins/keychain/keychain_module.h"
#include "plugins/plugins.h"
#include "support/fake_secret_service.h"
#include "support/private_desktop.h"

using namespace mirrow;
using test::awaitFileWork;

namespace locked_keyring {

const platform::SecureStorageOptions kOptions{QStringLiteral("com.example_app_config_service"),
                                              platform::SecureAccessibility::FirstUnlockThisDeviceOnly, false};
const QString kModuleFolder = QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/MacOS");

// One bus for the process: libsecret and Qt each keep the session bus they first reached.
class LockedKeyring : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bus = new test::PrivateBus;
        if (s_bus->address.isEmpty())
            return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", s_bus->address.toUtf8());
        qunsetenv("MIRROW_SECURE_STORAGE");
        s_serviceBus = new QDBusConnection(QDBusConnection::connectToBus(s_bus->address, "service"));
        s_keyring = new test::FakeSecretService;
        s_serving = s_keyring->serveOn(*s_serviceBus);
    }
    static void TearDownTestSuite()
    {
        delete s_keyring;
        delete s_serviceBus;
        delete s_bus;
    }

    void SetUp() override
    {
        if (s_bus->address.isEmpty())
            GTEST_SKIP() << "no dbus-daemon (scripts/install-deps.sh)";
        if (!QFile::exists(kModuleFolder + QLatin1Char('/') + QLatin1String(host::kKeychainModuleFile)))
            GTEST_SKIP() << "built without QtKeychain";
        // QtKeychain reaches the Secret Service through libsecret, which it loads when it needs it.
        if (!QLibrary(QStringLiteral("secret-1"), 0).load())
            GTEST_SKIP() << "no libsecret (scripts/install-deps.sh)";
        ASSERT_TRUE(s_serving);
    }

    // An empty, unlocked keyring, as a case starts from.
    static void freshKeyring()
    {
        s_keyring->items.clear();
        s_keyring->prompts = 0;
        s_keyring->locked = false;
        s_keyring->promptUnlocks = false;
    }

    // The storage a new start of the program chooses.
    std::shared_ptr<platform::SecureStorage> startStorage()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        return host::createSecureStorage(m_folder->path(), kModuleFolder);
    }
    QString folder() const { return m_folder->path(); }

    static test::PrivateBus *s_bus;
    static QDBusConnection *s_serviceBus;
    static test::FakeSecretService *s_keyring;
    static bool s_serving;

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

test::PrivateBus *LockedKeyring::s_bus = nullptr;
QDBusConnection *LockedKeyring::s_serviceBus = nullptr;
test::FakeSecretService *LockedKeyring::s_keyring = nullptr;
bool LockedKeyring::s_serving = false;

// What one operation ended with: the value read, nothing, or the reason it raised.
struct Ended {
    std::optional<QString> value;
    QString raised;
};

Ended ending(QCoro::Task<std::optional<QString>> operation)
{
    try {
        return {awaitFileWork(std::move(operation)), {}};
    } catch (const platform::PlatformError &error) {
        return {std::nullopt, QString::fromUtf8(error.what())};
    }
}

QCoro::Task<std::optional<QString>> removing(std::shared_ptr<platform::SecureStorage> storage, QString key)
{
    co_await storage->remove(key, kOptions);
    co_return std::nullopt;
}

TEST_F(LockedKeyring, ALockedItemIsNotReadAsMissingNorRemovedAsGone)
{
    enum class Operation { Read, Remove };
    const struct {
        const char *name;
        bool locked, held;
        Operation operation;
        std::optional<QString> value;
        bool raises;
        int prompts;
        bool stays;
    } cases[] = {
        {"an unlocked item reads as its value", false, true, Operation::Read, "the session", false, 0, true},
        {"a locked item whose prompt is dismissed is not there for the run", true, true, Operation::Read,
         std::nullopt, true, 1, true},
        {"a key an unlocked keyring does not hold reads as nothing", false, false, Operation::Read, std::nullopt,
         false, 0, false},
        {"a key a locked keyring does not hold reads as nothing, with no prompt", true, false, Operation::Read,
         std::nullopt, false, 0, false},
        {"an unlocked item is removed", false, true, Operation::Remove, std::nullopt, false, 0, false},
        {"a locked item cannot be removed", true, true, Operation::Remove, std::nullopt, true, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshKeyring();
        if (c.held)
            s_keyring->add(kOptions.service, "user", "the session");
        s_keyring->locked = c.locked;
        auto storage = startStorage();
        const Ended ended = c.operation == Operation::Read ? ending(storage->read("user", kOptions))
                                                           : ending(removing(storage, "user"));
        EXPECT_EQ(ended.value, c.value);
        if (c.raises)
            EXPECT_TRUE(ended.raised.contains("keyring stays locked")) << ended.raised.toStdString();
        else
            EXPECT_TRUE(ended.raised.isEmpty()) << ended.raised.toStdString();
        EXPECT_EQ(s_keyring->prompts, c.prompts);
        EXPECT_EQ(s_keyring->find(kOptions.service, "user") != nullptr, c.stays);
        EXPECT_TRUE(QFile::exists(QDir(folder()).filePath("secure-storage.location"))) << "the keyring was chosen";
    }
}

// A start reads and writes several items; with the keyring locked and its prompt dismissed, the user is
// asked once, and every operation after that ends at once with the reason. A prompt answered by unlocking
// lets them all through.
TEST_F(LockedKeyring, OnePromptPerStartOnTheRealPath)
{
    for (const bool unlocks : {false, true}) {
        SCOPED_TRACE(unlocks ? "unlocked at the prompt" : "prompt dismissed");
        freshKeyring();
        s_keyring->add(kOptions.service, "user", "the session");
        s_keyring->add(kOptions.service, "deviceID", "d-1");
        s_keyring->locked = true;
        s_keyring->promptUnlocks = unlocks;
        auto storage = startStorage();
        const Ended user = ending(storage->read("user", kOptions));
        const Ended device = ending(storage->read("deviceID", kOptions));
        bool written = true;
        try {
            awaitFileWork(storage->write("hostList", QStringLiteral("[]"), kOptions));
        } catch (const platform::PlatformError &) {
            written = false;
        }
        const Ended again = ending(storage->read("user", kOptions));
        EXPECT_EQ(s_keyring->prompts, 1);
        EXPECT_EQ(written, unlocks);
        if (unlocks) {
            EXPECT_EQ(user.value, "the session");
            EXPECT_EQ(device.value, "d-1");
            EXPECT_EQ(again.value, "the session");
        } else {
            for (const Ended &ended : {user, device, again})
                EXPECT_TRUE(ended.raised.contains("keyring stays locked")) << ended.raised.toStdString();
        }
    }
}

}  // namespace locked_keyring
