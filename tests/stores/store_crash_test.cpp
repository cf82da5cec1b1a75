// The preferences and secure-storage files after a writer dies: a lock its process held goes with it, a
// write that cannot be stored is reported and leaves the old value, the temporaries of a killed write are
// gone on the next open, and every file and folder is for the user alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "platform/analytics.h"
#include "platform/platform_error.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "plugins/plugins.h"
#include "../support/run_task.h"

using namespace mirrow;
using namespace std::chrono_literals;

namespace {

template <typename T>
T finish(QCoro::Task<T> task)
{
    return mirrow::test::runTask(std::move(task), std::chrono::seconds(30));
}

void finish(QCoro::Task<> task) { mirrow::test::runTask(std::move(task), std::chrono::seconds(30)); }

mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

const platform::SecureStorageOptions kCrashOptions{QStringLiteral("vesk_app_config_service"),
                                              platform::SecureAccessibility::FirstUnlockThisDeviceOnly, false};

// A second process in one of the writer's modes; waits until it prints `ready`.
std::unique_ptr<QProcess> startCrashWriter(const QString &mode, const QString &path, const QByteArray &ready)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral(MIRROW_PREFS_WRITER));
    process->setArguments({mode, path});
    process->start();
    EXPECT_TRUE(process->waitForStarted(10000));
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains(ready) && timer.elapsed() < 60000 && process->state() == QProcess::Running) {
        process->waitForReadyRead(100);
        output += process->readAllStandardOutput();
    }
    EXPECT_TRUE(output.contains(ready)) << process->readAllStandardError().toStdString();
    return process;
}

void killHard(QProcess &process)
{
    process.kill();  // SIGKILL: nothing of the writer's own clean-up runs
    ASSERT_TRUE(process.waitForFinished(10000));
}

QStringList temporariesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.tmp-*"), QStringLiteral("*.vault.??????"),
                                   QStringLiteral("*.json.??????")},
                                  QDir::Files | QDir::Hidden);
}

// Both stores behind one face: a key written and read back, and where the store keeps its files.
struct StoreCase {
    const char *name;
    QString lockName;                                       // beside the data, in `folder`
    std::function<QString(const QString &folder)> dataFile;  // the file a write replaces
    std::function<bool(const QString &folder, const QString &value)> write;
    std::function<std::optional<QString>(const QString &folder)> read;
};

std::vector<StoreCase> storeCases()
{
    return {
        {"preferences", QStringLiteral("preferences.json.lock"),
         [](const QString &folder) { return folder + QStringLiteral("/preferences.json"); },
         [](const QString &folder, const QString &value) {
             auto preferences = host::createFilePreferences(folder + QStringLiteral("/preferences.json"));
             finish(preferences->open());
             return finish(preferences->setValue(QStringLiteral("k"), value));
         },
         [](const QString &folder) -> std::optional<QString> {
             auto preferences = host::createFilePreferences(folder + QStringLiteral("/preferences.json"));
             finish(preferences->open());
             const auto value = preferences->value(QStringLiteral("k"));
             return value ? std::optional<QString>(value->toString()) : std::nullopt;
         }},
        {"secure storage", QStringLiteral("secure-storage.lock"),
         [](const QString &folder) { return folder + QStringLiteral("/secure-storage.vault"); },
         [](const QString &folder, const QString &value) {
             auto storage = host::createFileSecureStorage(folder);
             try {
                 finish(storage->write(QStringLiteral("k"), value, kCrashOptions));
                 return true;
             } catch (const platform::PlatformError &) {
                 return false;
             }
         },
         [](const QString &folder) {
             auto storage = host::createFileSecureStorage(folder);
             return finish(storage->read(QStringLiteral("k"), kCrashOptions));
         }},
    };
}

class StoreAfterACrash : public ::testing::TestWithParam<StoreCase> {
protected:
    QString folder() const { return dir.filePath(QStringLiteral("store")); }
    QTemporaryDir dir;
};

TEST_P(StoreAfterACrash, ALockHeldByAKilledWriterIsGoneAtOnce)
{
    const StoreCase &c = GetParam();
    ASSERT_TRUE(c.write(folder(), QStringLiteral("before")));
    auto holder = startCrashWriter(QStringLiteral("hold"), folder() + '/' + c.lockName, "held");

    // While a living process holds the lock, the write fails and says so.
    EXPECT_FALSE(c.write(folder(), QStringLiteral("while held"))) << c.name;

    killHard(*holder);
    ASSERT_TRUE(QFile::exists(folder() + '/' + c.lockName)) << "the lock file itself stays behind";
    EXPECT_EQ(c.read(folder()), QStringLiteral("before")) << "the failed write left the old value";
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(c.write(folder(), QStringLiteral("after"))) << c.name;
    // Well under the store's own wait for a lock: nothing waited for the dead writer.
    EXPECT_LT(timer.elapsed(), 4000) << c.name;
    EXPECT_EQ(c.read(folder()), QStringLiteral("after")) << c.name;
}

TEST_P(StoreAfterACrash, ALockFileLeftWithAnyContentDoesNotBlock)
{
    const StoreCase &c = GetParam();
    ASSERT_TRUE(QDir().mkpath(folder()));
    QFile stale(folder() + '/' + c.lockName);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("999999\nMirrowVPN\nsomewhere\n");  // what a lock of an earlier kind left when its holder died
    stale.close();
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(c.write(folder(), QStringLiteral("v")));
    EXPECT_LT(timer.elapsed(), 4000) << c.name;
}

TEST_P(StoreAfterACrash, TemporariesOfKilledWritesAreRemovedOnTheNextOpen)
{
    const StoreCase &c = GetParam();
    ASSERT_TRUE(c.write(folder(), QStringLiteral("kept")));
    const QString data = c.dataFile(folder());
    for (const QString &left : {data + QStringLiteral(".tmp-Ab12Cd"), data + QStringLiteral(".Xy34Zw")}) {
        QFile file(left);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'h'));  // half a write
    }
    const QString unrelated = data + QStringLiteral(".unreadable");
    QFile(unrelated).open(QIODevice::WriteOnly);

    EXPECT_EQ(c.read(folder()), QStringLiteral("kept")) << c.name;
    EXPECT_EQ(temporariesIn(folder()), QStringList()) << c.name;
    EXPECT_TRUE(QFile::exists(unrelated)) << "only temporaries of a write are removed";
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreAfterACrash, ::testing::ValuesIn(storeCases()),
                         [](const auto &testCase) { return testCase.param.name[0] == 'p' ? "Preferences" : "SecureStorage"; });

// A writer killed in the middle of its writes, for real: the vault still opens with one whole value, and
// whatever temporary the writer left is gone once the store has opened again.
TEST(VaultAfterAKilledWriter, OpensWholeAndWithoutTheKilledWritersTemporary)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QRegularExpression complete(QStringLiteral("^(\\d+):v+:(\\d+)$"));
    for (int round = 0; round < 4; ++round) {
        auto writer = startCrashWriter(QStringLiteral("vault-churn"), folder, "written");
        QThread::msleep(20 + 35 * round);  // into one of the next writes; any moment will do
        killHard(*writer);

        auto storage = host::createFileSecureStorage(folder);
        const auto blob = finish(storage->read(QStringLiteral("blob"), kCrashOptions));
        ASSERT_TRUE(blob) << "round " << round;
        const auto match = complete.match(*blob);
        ASSERT_TRUE(match.hasMatch()) << "round " << round;
        EXPECT_EQ(match.captured(1), match.captured(2));
        EXPECT_EQ(temporariesIn(folder), QStringList()) << "round " << round;
    }
}

// ---- modes -------------------------------------------------------------------------------------------

class OwnerOnlyFiles : public ::testing::Test {
protected:
    void SetUp() override { m_umask = ::umask(022); }  // the usual umask: others may read what is made
    void TearDown() override { ::umask(m_umask); }
    QTemporaryDir dir;

private:
    mode_t m_umask = 022;
};

TEST_F(OwnerOnlyFiles, EveryStoreMakesItsFolderAndFilesForTheUserAlone)
{
    const QString config = dir.filePath(QStringLiteral("config/Quenlark/MirrowVPN"));
    const QString data = dir.filePath(QStringLiteral("data/Quenlark/MirrowVPN"));
    auto preferences = host::createFilePreferences(config + QStringLiteral("/preferences.json"));
    finish(preferences->open());
    ASSERT_TRUE(finish(preferences->setValue(QStringLiteral("k"), QStringLiteral("v"))));
    finish(host::createFileSecureStorage(data)->write(QStringLiteral("k"), QStringLiteral("v"), kCrashOptions));
    finish(host::makeEventFileAnalytics(data + QStringLiteral("/analytics_events.jsonl"))
              ->logEvent(QStringLiteral("e"), {{QStringLiteral("user"), QStringLiteral("u-1")}}));

    for (const QString &folder : {config, QFileInfo(config).path(), data, QFileInfo(data).path()})
        EXPECT_EQ(modeOf(folder), mode_t(0700)) << folder.toStdString();
    for (const QString &file : {config + "/preferences.json", config + "/preferences.json.lock",
                                data + "/secure-storage.vault", data + "/secure-storage.key",
                                data + "/secure-storage.lock", data + "/analytics_events.jsonl"})
        EXPECT_EQ(modeOf(file), mode_t(0600)) << file.toStdString();
}

TEST_F(OwnerOnlyFiles, AnOpenFolderAndFileOfAnEarlierRunAreClosed)
{
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    ::chmod(QFile::encodeName(data).constData(), 0755);
    const QString events = data + QStringLiteral("/analytics_events.jsonl");
    QFile(events).open(QIODevice::WriteOnly);
    ::chmod(QFile::encodeName(events).constData(), 0644);

    finish(host::makeEventFileAnalytics(events)->logEvent(QStringLiteral("e"), {}));
    EXPECT_EQ(modeOf(data), mode_t(0700));
    EXPECT_EQ(modeOf(events), mode_t(0600));
}

}  // namespace
