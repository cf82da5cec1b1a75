/*
 * Exercises the file-backed preferences and secure storage on real files in temporary folders. A
 * second instance on the same path, or a separate writer process, shows what has reached the disk
 * as opposed to what one object holds in memory; the writer is also killed in mid-write. The later
 * tests steer, through environment variables and a marker file, whether secure values go to the
 * encrypted file or to the system's secret service. Store operations are tasks that awaitFileWork
 * runs to their end, and a few tests leave several pending on purpose.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <tuple>

#include <qcoro/qcorotask.h>

#include "platform/platform_error.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "plugins/keychain/keychain_module.h"
#include "plugins/plugins.h"
#include "file_work.h"

using namespace mirrow;
using mirrow::test::awaitFileWork;

namespace {

mode_t permissionsOf(const QString &path)
{
    // Zeroed, so that a path stat cannot read yields mode 0, which matches none of the expected
    // modes.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

// Starts the writer program in the given mode without waiting for it. The process has no parent,
// so the caller owns it and keeps it in a unique_ptr.
QProcess *startWriter(const QString &mode, const QString &path)
{
    auto *process = new QProcess;
    process->setProgram(QStringLiteral(MIRROW_PREFS_WRITER));
    process->setArguments({mode, path});
    process->start();
    return process;
}

// ---- the preferences file --------------------------------------------------------------------------

class PreferencesFile : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("config/preferences.json"); }
    QTemporaryDir dir;
};

TEST_F(PreferencesFile, EveryKindSurvivesARestartOfTheProcess)
{
    std::unique_ptr<QProcess> writer(startWriter("seed", path()));
    ASSERT_TRUE(writer->waitForFinished(20000));
    ASSERT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();

    auto preferences = host::createFilePreferences(path());
    awaitFileWork(preferences->open());
    struct Case {
        const char *key;
        QVariant expected;
    };
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; passed through a
    // double it would come back as 9007199254740992. The empty text must come back as a value, not
    // as a missing key.
    const Case cases[] = {
        {"privacyPolicyAgreed", true},
        {"langCode", QStringLiteral("zh_hans")},
        {"routeModePopupCount", QVariant::fromValue<qint64>(9007199254740993LL)},
        {"bookmarks", QStringList{"https://a.test", "https://b.test"}},
        {"emptyText", QString("")},
    };
    for (const auto &c : cases) {
        const auto value = preferences->value(c.key);
        ASSERT_TRUE(value) << c.key;
        // QVariant can find numbers of different types equal, so the kind needs a check of its
        // own.
        EXPECT_EQ(value->typeId(), c.expected.typeId()) << c.key << " keeps its kind";
        EXPECT_EQ(*value, c.expected) << c.key;
    }
    EXPECT_EQ(preferences->keys().size(), 5);
    EXPECT_EQ(permissionsOf(path()), mode_t(0600));
}

TEST_F(PreferencesFile, AProcessKilledWhileWritingLeavesTheLastCompleteFile)
{
    // Each blob has the same number at both ends of a long run of x, so a file put together from
    // two writes would show two different numbers, and a cut one no match.
    const QRegularExpression complete(QStringLiteral("^(\\d+):x+:(\\d+)$"));
    for (int round = 0; round < 6; ++round) {
        std::unique_ptr<QProcess> writer(startWriter("churn", path()));
        ASSERT_TRUE(writer->waitForStarted(5000));
        // Once a first write has landed, kill it a little later, in the middle of one of the next ones.
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        while (!output.contains("written") && timer.elapsed() < 60000) {
            writer->waitForReadyRead(100);
            output += writer->readAllStandardOutput();
        }
        ASSERT_TRUE(output.contains("written")) << writer->readAllStandardError().toStdString();
        // The rounds wait 30, 75, 120 and so on up to 255 ms, to hit different moments of a write.
        // They share one path, so each later writer also starts from what a killed one left.
        QThread::msleep(30 + 45 * round);
        writer->kill();
        ASSERT_TRUE(writer->waitForFinished(5000));

        auto preferences = host::createFilePreferences(path());
        // A half-written file would make open throw, as the damaged-file test expects.
        ASSERT_NO_THROW(awaitFileWork(preferences->open())) << "round " << round;
        const auto blob = preferences->value("blob");
        ASSERT_TRUE(blob) << "round " << round;
        const auto match = complete.match(blob->toString());
        ASSERT_TRUE(match.hasMatch()) << "round " << round;
        EXPECT_EQ(match.captured(1), match.captured(2)) << "one write, whole";
    }
}

TEST_F(PreferencesFile, ChangesOfTwoProcessesToDifferentKeysAreBothKept)
{
    // Two instances on one path stand for two processes. The second loaded the file before a was
    // written, so its write of b must merge into the current file; writing out its own view would
    // drop a.
    auto first = host::createFilePreferences(path());
    auto second = host::createFilePreferences(path());
    awaitFileWork(first->open());
    awaitFileWork(second->open());
    EXPECT_TRUE(awaitFileWork(first->setValue("a", QStringLiteral("from first"))));
    EXPECT_TRUE(awaitFileWork(second->setValue("b", true)));
    EXPECT_FALSE(first->contains("b")) << "seen only after a reload";
    awaitFileWork(first->reload());
    EXPECT_EQ(first->value("b"), QVariant(true));
    EXPECT_TRUE(awaitFileWork(first->remove("a")));
    awaitFileWork(second->reload());
    EXPECT_FALSE(second->contains("a"));
    EXPECT_TRUE(second->contains("b"));
}

// Setting what the file holds already leaves the file alone; a new value or another kind is written.
TEST_F(PreferencesFile, OnlyChangesReachTheFile)
{
    auto preferences = host::createFilePreferences(path());
    awaitFileWork(preferences->open());
    ASSERT_TRUE(awaitFileWork(preferences->setValue("mark", false)));
    const auto contents = [&] {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The same values laid out otherwise, as another writer might: a write of ours would lay them out anew.
    const QByteArray relaid = contents().replace("\"mark\"", "\"mark\" ");
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(relaid);
    }

    EXPECT_TRUE(awaitFileWork(preferences->setValue("mark", false)));
    EXPECT_TRUE(awaitFileWork(preferences->remove("absent")));
    EXPECT_EQ(contents(), relaid) << "nothing was written";

    // The changes build on each other: false becomes true, then the text true, which differs from
    // the stored value only in kind.
    const struct {
        const char *name;
        QVariant value;
    } changes[] = {{"a new value", true}, {"another kind", QStringLiteral("true")}};
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(awaitFileWork(preferences->setValue("mark", c.value)));
        // A fresh instance has only the file to go by, so this proves the change was written and
        // not just remembered.
        auto reread = host::createFilePreferences(path());
        awaitFileWork(reread->open());
        const auto value = reread->value("mark");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->typeId(), c.value.typeId());
        EXPECT_EQ(*value, c.value);
    }
}

TEST_F(PreferencesFile, AWriteIssuedDuringAReloadIsNotLost)
{
    auto preferences = host::createFilePreferences(path());
    awaitFileWork(preferences->open());
    // Both tasks are issued before either is awaited. The reload may read the file before late is
    // written, so it must not replace the pending value in memory; the second reload then shows
    // that the value reached the file.
    auto reloading = preferences->reload();
    auto writing = preferences->setValue("late", QStringLiteral("kept"));
    awaitFileWork(std::move(reloading));
    EXPECT_EQ(preferences->value("late"), QVariant(QStringLiteral("kept")));
    EXPECT_TRUE(awaitFileWork(std::move(writing)));
    awaitFileWork(preferences->reload());
    EXPECT_EQ(preferences->value("late"), QVariant(QStringLiteral("kept")));
}

TEST_F(PreferencesFile, ADamagedFileIsReportedAndLeftAsItIs)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"half\": {\"type\":");
    file.close();
    auto preferences = host::createFilePreferences(path());
    // Starting with empty preferences instead would let the next write wipe out what is left of
    // the file.
    EXPECT_THROW(awaitFileWork(preferences->open()), platform::PlatformError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\"half\": {\"type\":"));
}

TEST_F(PreferencesFile, OnlyTheFourKindsAreAccepted)
{
    auto preferences = host::createFilePreferences(path());
    awaitFileWork(preferences->open());
    EXPECT_THROW(awaitFileWork(preferences->setValue("real", 1.5)), platform::PlatformError);
    // A refused value must not stay in memory either, or the instance would show a setting the
    // file does not have.
    EXPECT_FALSE(preferences->contains("real"));
}

// ---- the encrypted secure-storage file -------------------------------------------------------------

const platform::SecureStorageOptions kOptions{QStringLiteral("vesk_app_config_service"),
                                              platform::SecureAccessibility::FirstUnlockThisDeviceOnly, false};

class SecureFile : public ::testing::Test {
protected:
    QString folder() const { return dir.filePath("data"); }
    QTemporaryDir dir;
};

TEST_F(SecureFile, ItemsSurviveARestartAndStayPrivate)
{
    const QString value = QStringLiteral("stored-text-7f3a");
    {
        // This instance ends with the block, so the read after it depends on the files alone.
        auto storage = host::createFileSecureStorage(folder());
        EXPECT_FALSE(awaitFileWork(storage->read("user", kOptions)));
        awaitFileWork(storage->write("user", value, kOptions));
        // Same key, other service: the read below must still find the first value, so items are
        // told apart by service and key together.
        platform::SecureStorageOptions other = kOptions;
        other.service = QStringLiteral("partner_app_config_service");
        awaitFileWork(storage->write("user", QStringLiteral("someone else"), other));
    }
    auto storage = host::createFileSecureStorage(folder());
    EXPECT_EQ(awaitFileWork(storage->read("user", kOptions)), value);

    for (const char *name : {"secure-storage.vault", "secure-storage.key"})
        EXPECT_EQ(permissionsOf(QDir(folder()).filePath(name)), mode_t(0600)) << name;
    QFile vault(QDir(folder()).filePath("secure-storage.vault"));
    ASSERT_TRUE(vault.open(QIODevice::ReadOnly));
    const QByteArray bytes = vault.readAll();
    EXPECT_FALSE(bytes.contains(value.toUtf8()));
    // The service name must not show either, so encrypting the values alone would not do.
    EXPECT_FALSE(bytes.contains("vesk_app_config_service"));

    awaitFileWork(storage->remove("user", kOptions));
    EXPECT_FALSE(awaitFileWork(storage->read("user", kOptions)));
    awaitFileWork(storage->remove("user", kOptions));  // removing nothing succeeds
}

// A start writes back texts the vault holds already; the file keeps its inode and time unless one changed.
TEST_F(SecureFile, OnlyChangesReachTheFile)
{
    auto storage = host::createFileSecureStorage(folder());
    awaitFileWork(storage->write("user", QStringLiteral("stored-1"), kOptions));
    const QString vaultPath = QDir(folder()).filePath("secure-storage.vault");
    // Replacing the file gives it a new inode and writing in place moves its time, kept to the
    // nanosecond, so either way of writing shows even when the contents stay the same.
    const auto identity = [&] {
        struct stat info {};
        ::stat(QFile::encodeName(vaultPath).constData(), &info);
        return std::tuple(info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    const auto before = identity();

    awaitFileWork(storage->write("user", QStringLiteral("stored-1"), kOptions));
    awaitFileWork(storage->remove("absent", kOptions));
    auto nextRun = host::createFileSecureStorage(folder());
    awaitFileWork(nextRun->write("user", QStringLiteral("stored-1"), kOptions));
    EXPECT_EQ(identity(), before) << "nothing was written";

    awaitFileWork(nextRun->write("user", QStringLiteral("stored-2"), kOptions));
    EXPECT_NE(identity(), before);
    EXPECT_EQ(awaitFileWork(host::createFileSecureStorage(folder())->read("user", kOptions)),
              QStringLiteral("stored-2"));
}

TEST_F(SecureFile, AVaultThatNoLongerOpensIsSetAsideAndANewOneStarts)
{
    auto storage = host::createFileSecureStorage(folder());
    awaitFileWork(storage->write("user", QStringLiteral("old"), kOptions));
    // Without its key file the vault cannot be decrypted. The running instance must notice this on
    // its next read, report the item as absent, and keep the old vault under another name rather
    // than overwrite it.
    ASSERT_TRUE(QFile::remove(QDir(folder()).filePath("secure-storage.key")));

    EXPECT_FALSE(awaitFileWork(storage->read("user", kOptions)));
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath("secure-storage.vault.unreadable")));
    awaitFileWork(storage->write("user", QStringLiteral("new"), kOptions));
    EXPECT_EQ(awaitFileWork(storage->read("user", kOptions)), QStringLiteral("new"));
}

TEST_F(SecureFile, WithoutASecretServiceTheFileIsChosenQuickly)
{
    // Saved because the variables belong to the whole test process; qgetenv gives an empty array
    // for an unset one, and such a variable is left unset at the end.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    qunsetenv("MIRROW_SECURE_STORAGE");
    QElapsedTimer timer;
    timer.start();
    auto storage = host::createSecureStorage(folder());
    awaitFileWork(storage->write("deviceID", QStringLiteral("id-1"), kOptions));
    EXPECT_EQ(awaitFileWork(storage->read("deviceID", kOptions)), QStringLiteral("id-1"));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath("secure-storage.vault")));
    if (!bus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

// The secret service's module (and the bus libraries it pulls in) is loaded only where a session bus may
// be reached: an address, a display to start one from, or the user bus socket in the runtime folder.
TEST(SecretServiceModule, LoadedOnlyWhereASessionBusMayExist)
{
    // An ordinary empty file named bus is enough here, since the check goes by the file's presence
    // and makes no connection. An address that leads nowhere counts as well: the question is only
    // whether a bus may exist.
    QTemporaryDir withBus, withoutBus;
    QFile socket(QDir(withBus.path()).filePath("bus"));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    const char *variables[] = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_RUNTIME_DIR"};
    std::vector<std::pair<const char *, QByteArray>> saved;
    for (const char *name : variables)
        saved.emplace_back(name, qgetenv(name));
    const struct {
        const char *name;
        QByteArray address, display, runtime;
        bool mayExist;
    } cases[] = {
        {"nothing", {}, {}, withoutBus.path().toUtf8(), false},
        {"no runtime folder", {}, {}, {}, false},
        {"an address", "unix:path=/nowhere", {}, withoutBus.path().toUtf8(), true},
        {"a display", {}, ":0", withoutBus.path().toUtf8(), true},
        {"the user bus socket", {}, {}, withBus.path().toUtf8(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // In the order of variables, as the loop pairs them by index. An empty value means the
        // variable is removed, not set to empty text.
        const QByteArray values[] = {c.address, c.display, c.runtime};
        for (std::size_t i = 0; i < std::size(variables); ++i) {
            if (values[i].isEmpty())
                qunsetenv(variables[i]);
            else
                qputenv(variables[i], values[i]);
        }
        EXPECT_EQ(host::sessionBusMayExist(), c.mayExist);
    }
    for (const auto &[name, value] : saved) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

// A program folder without the module keeps the secure values in the encrypted file, even when asked for
// the secret service.
TEST_F(SecureFile, WithoutTheModuleTheFileServes)
{
    qputenv("MIRROW_SECURE_STORAGE", "keychain");
    // The second argument is the folder searched for the module. It is empty here, so asking for
    // the keychain must still end at the encrypted file.
    QTemporaryDir programFolder;
    auto storage = host::createSecureStorage(folder(), programFolder.path());
    awaitFileWork(storage->write("deviceID", QStringLiteral("id-2"), kOptions));
    EXPECT_EQ(awaitFileWork(storage->read("deviceID", kOptions)), QStringLiteral("id-2"));
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath("secure-storage.vault")));
    qunsetenv("MIRROW_SECURE_STORAGE");
}

// Once the items went to the secret service, a start that finds it missing (or locked, not answering)
// does not read the encrypted file as if nothing were stored: every operation fails with the reason, and
// the file keeps no password either way.
TEST_F(SecureFile, ItemsKeptInTheSecretServiceAreNotLookedForInTheFile)
{
    qunsetenv("MIRROW_SECURE_STORAGE");
    QTemporaryDir programFolder;
    {
        auto storage = host::createSecureStorage(folder(), programFolder.path());
        awaitFileWork(storage->write("user", QStringLiteral("from the file"), kOptions));
        EXPECT_FALSE(awaitFileWork(storage->isSystemSecretStore())) << "the program's own file keeps no password";
    }
    // Written by hand, this marker puts the folder in the state it has after the items moved to
    // the secret service, without the test needing such a service.
    QFile location(QDir(folder()).filePath("secure-storage.location"));
    ASSERT_TRUE(location.open(QIODevice::WriteOnly));
    location.write("secret-service\n");
    location.close();

    auto storage = host::createSecureStorage(folder(), programFolder.path());
    // An exception and not nullopt, because nullopt would tell the caller that no user is stored,
    // and the caller might then write a new one.
    EXPECT_THROW(awaitFileWork(storage->read("user", kOptions)), platform::PlatformError);
    EXPECT_THROW(awaitFileWork(storage->write("user", QStringLiteral("x"), kOptions)), platform::PlatformError);
    EXPECT_THROW(awaitFileWork(storage->isSystemSecretStore()), platform::PlatformError);
    // Opens the file store directly, past the choice that the marker governs, to show that the
    // refused write changed nothing.
    EXPECT_EQ(awaitFileWork(host::createFileSecureStorage(folder())->read("user", kOptions)),
              QStringLiteral("from the file"))
        << "nothing was written over";
}

TEST_F(SecureFile, OperationsIssuedTogetherLandInOrder)
{
    qputenv("MIRROW_SECURE_STORAGE", "file");
    auto storage = host::createSecureStorage(folder());
    // All four are issued before any is awaited, so only the store can keep them in order. If the
    // removal came last the read would give nullopt, and if the second write did it would give 2.
    auto first = storage->write("k", QStringLiteral("1"), kOptions);
    auto second = storage->write("k", QStringLiteral("2"), kOptions);
    auto gone = storage->remove("k", kOptions);
    auto third = storage->write("k", QStringLiteral("3"), kOptions);
    awaitFileWork(std::move(first));
    awaitFileWork(std::move(second));
    awaitFileWork(std::move(gone));
    awaitFileWork(std::move(third));
    EXPECT_EQ(awaitFileWork(storage->read("k", kOptions)), QStringLiteral("3"));
    qunsetenv("MIRROW_SECURE_STORAGE");
}

}  // namespace
