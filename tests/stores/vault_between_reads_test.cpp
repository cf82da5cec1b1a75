// The encrypted secure-storage file as one storage object sees it over several operations: whatever
// another writer (a second storage object, standing for another process, or a hand on the file) did in
// between is what the next operation finds, and what the object itself wrote is what it reads back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "files/private_files.h"
#include "platform/platform_error.h"
#include "platform/secure_storage.h"
#include "plugins/plugins.h"
#include "file_work.h"

using namespace mirrow;
using mirrow::test::awaitFileWork;

namespace {

const platform::SecureStorageOptions kVaultOptions{QStringLiteral("vesk_app_config_service"),
                                                   platform::SecureAccessibility::FirstUnlockThisDeviceOnly, false};

platform::SecureStorageOptions partnerOptions()
{
    platform::SecureStorageOptions options = kVaultOptions;
    options.service = QStringLiteral("partner_app_config_service");
    return options;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct stat statOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// A moment far from now: a file given it cannot share its modification time with one written by the test.
constexpr timespec kLongAgo{1'000'000'000, 0};

// Overwrites the file's bytes where they are (same inode), then gives it the modification time `when`.
void rewriteInPlace(const QString &path, const QByteArray &bytes, timespec when)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0), ssize_t(bytes.size()));
    ASSERT_EQ(::ftruncate(fd, bytes.size()), 0);
    const timespec times[] = {when, when};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

// Puts a new file with `bytes` in place of `path` (a new inode) that carries the old file's times.
void replaceKeepingTimes(const QString &path, const QByteArray &bytes)
{
    const struct stat old = statOf(path);
    const QString fresh = path + QStringLiteral(".replacement");
    QFile file(fresh);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const timespec times[] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(fresh).constData(), times, 0), 0);
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
}

// What a change between two reads has to work with.
struct BetweenReads {
    QString folder;
    QString vault;
    QString secret;
    platform::SecureStorage &other;
    QByteArray earlierVault;  // the vault when it held "value-B"
};

struct BetweenReadsCase {
    const char *name;
    std::function<void(BetweenReads &)> change;
    std::optional<QString> expected;
    bool setAside;  // the vault no longer opens and is kept aside as .unreadable
};

TEST(VaultBetweenReads, WhatChangedSinceTheLastReadIsWhatTheNextReadFinds)
{
    const BetweenReadsCase cases[] = {
        {"another storage writes a value of the same length",
         [](BetweenReads &at) { awaitFileWork(at.other.write("user", QStringLiteral("value-D"), kVaultOptions)); },
         QStringLiteral("value-D"), false},
        {"another storage removes the item", [](BetweenReads &at) { awaitFileWork(at.other.remove("user", kVaultOptions)); },
         std::nullopt, false},
        {"the vault is removed", [](BetweenReads &at) { ASSERT_TRUE(QFile::remove(at.vault)); }, std::nullopt, false},
        {"the vault is replaced by an earlier one of the same size and times",
         [](BetweenReads &at) {
             ASSERT_EQ(at.earlierVault.size(), statOf(at.vault).st_size);
             replaceKeepingTimes(at.vault, at.earlierVault);
         },
         QStringLiteral("value-B"), false},
        {"the vault is rewritten in place with an earlier one of the same size",
         [](BetweenReads &at) {
             ASSERT_EQ(at.earlierVault.size(), statOf(at.vault).st_size);
             rewriteInPlace(at.vault, at.earlierVault, kLongAgo);
         },
         QStringLiteral("value-B"), false},
        {"the vault is damaged in place, keeping its size",
         [](BetweenReads &at) {
             QByteArray damaged = bytesOf(at.vault);
             damaged[damaged.size() - 1] = char(damaged.back() ^ 0x01);
             rewriteInPlace(at.vault, damaged, kLongAgo);
         },
         std::nullopt, true},
        {"the secret is removed", [](BetweenReads &at) { ASSERT_TRUE(QFile::remove(at.secret)); }, std::nullopt,
         true},
        {"the secret is replaced by another of the same size",
         [](BetweenReads &at) { ASSERT_TRUE(files::writeFileAtomically(at.secret, QByteArray(32, '\x5a'))); },
         std::nullopt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        auto other = host::createFileSecureStorage(folder);
        awaitFileWork(other->write("user", QStringLiteral("value-B"), kVaultOptions));
        BetweenReads at{folder, folder + QStringLiteral("/secure-storage.vault"),
                        folder + QStringLiteral("/secure-storage.key"), *other, {}};
        at.earlierVault = bytesOf(at.vault);

        auto storage = host::createFileSecureStorage(folder);
        awaitFileWork(storage->write("user", QStringLiteral("value-A"), kVaultOptions));
        ASSERT_EQ(awaitFileWork(storage->read("user", kVaultOptions)), QStringLiteral("value-A"));

        c.change(at);
        EXPECT_EQ(awaitFileWork(storage->read("user", kVaultOptions)), c.expected);
        EXPECT_EQ(QFile::exists(at.vault + QStringLiteral(".unreadable")), c.setAside);

        // Whatever the change was, the next write stands, for this object, the other and a new one.
        awaitFileWork(storage->write("user", QStringLiteral("value-C"), kVaultOptions));
        EXPECT_EQ(awaitFileWork(storage->read("user", kVaultOptions)), QStringLiteral("value-C"));
        EXPECT_EQ(awaitFileWork(other->read("user", kVaultOptions)), QStringLiteral("value-C"));
        auto fresh = host::createFileSecureStorage(folder);
        EXPECT_EQ(awaitFileWork(fresh->read("user", kVaultOptions)), QStringLiteral("value-C"));
    }
}

TEST(VaultBetweenReads, EachReadFindsWhatTheStorageLastWrote)
{
    enum class Step { Write, Remove, Read };
    struct Operation {
        Step step;
        const char *key;
        bool partner;  // the item of the second service
        std::optional<QString> value;  // written, or expected by a read
    };
    const Operation script[] = {
        {Step::Read, "user", false, std::nullopt},
        {Step::Write, "user", false, QStringLiteral("1")},
        {Step::Read, "user", false, QStringLiteral("1")},
        {Step::Read, "user", false, QStringLiteral("1")},
        {Step::Write, "user", true, QStringLiteral("2")},
        {Step::Read, "user", false, QStringLiteral("1")},
        {Step::Read, "user", true, QStringLiteral("2")},
        {Step::Write, "user", false, QStringLiteral("3")},
        {Step::Write, "deviceID", false, QStringLiteral("id-4")},
        {Step::Read, "user", false, QStringLiteral("3")},
        {Step::Remove, "user", false, std::nullopt},
        {Step::Read, "user", false, std::nullopt},
        {Step::Read, "deviceID", false, QStringLiteral("id-4")},
        {Step::Remove, "user", true, std::nullopt},
        {Step::Read, "user", true, std::nullopt},
    };
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    auto storage = host::createFileSecureStorage(folder);
    for (std::size_t i = 0; i < std::size(script); ++i) {
        const Operation &op = script[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        const auto options = op.partner ? partnerOptions() : kVaultOptions;
        if (op.step == Step::Write)
            awaitFileWork(storage->write(op.key, *op.value, options));
        else if (op.step == Step::Remove)
            awaitFileWork(storage->remove(op.key, options));
        else
            EXPECT_EQ(awaitFileWork(storage->read(op.key, options)), op.value);
    }
    auto fresh = host::createFileSecureStorage(folder);
    EXPECT_EQ(awaitFileWork(fresh->read("deviceID", kVaultOptions)), QStringLiteral("id-4"));
    EXPECT_FALSE(awaitFileWork(fresh->read("user", kVaultOptions)));
    EXPECT_FALSE(awaitFileWork(fresh->read("user", partnerOptions())));
}

// Files of this process may not grow past `bytes` while it lives; writes past it fail instead of raising
// the signal that would end the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved {};
    void (*m_handler)(int) = SIG_DFL;
};

TEST(VaultBetweenReads, AWriteThatCannotBeStoredLeavesWhatWasReadBefore)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    auto storage = host::createFileSecureStorage(folder);
    awaitFileWork(storage->write("user", QStringLiteral("kept"), kVaultOptions));
    ASSERT_EQ(awaitFileWork(storage->read("user", kVaultOptions)), QStringLiteral("kept"));
    {
        // Smaller than any sealed vault: the new one cannot be written, the secret already exists.
        FileSizeLimit limit(16);
        EXPECT_THROW(awaitFileWork(storage->write("user", QStringLiteral("never stored"), kVaultOptions)),
                     platform::PlatformError);
    }
    EXPECT_EQ(awaitFileWork(storage->read("user", kVaultOptions)), QStringLiteral("kept"));
    EXPECT_EQ(awaitFileWork(host::createFileSecureStorage(folder)->read("user", kVaultOptions)), QStringLiteral("kept"));
    awaitFileWork(storage->write("user", QStringLiteral("after"), kVaultOptions));
    EXPECT_EQ(awaitFileWork(storage->read("user", kVaultOptions)), QStringLiteral("after"));
}

// Something that is not a file where the vault belongs is reported, never waited on or set aside; once a
// vault is back, it is read.
TEST(VaultBetweenReads, AVaultPathThatIsNotAFileIsReportedWithoutWaiting)
{
    const struct {
        const char *name;
        std::function<bool(const QByteArray &path)> make;
    } cases[] = {
        {"a pipe", [](const QByteArray &path) { return ::mkfifo(path.constData(), 0600) == 0; }},
        {"a folder", [](const QByteArray &path) { return ::mkdir(path.constData(), 0700) == 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        const QString vault = folder + QStringLiteral("/secure-storage.vault");
        auto storage = host::createFileSecureStorage(folder);
        awaitFileWork(storage->write("user", QStringLiteral("before"), kVaultOptions));
        ASSERT_EQ(awaitFileWork(storage->read("user", kVaultOptions)), QStringLiteral("before"));
        ASSERT_TRUE(QFile::remove(vault));
        ASSERT_TRUE(c.make(QFile::encodeName(vault)));

        EXPECT_THROW(awaitFileWork(storage->read("user", kVaultOptions)), platform::PlatformError);
        // A reader stuck opening the pipe would be let go here, so a failure cannot hang the tests.
        const int writer = ::open(QFile::encodeName(vault).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        EXPECT_FALSE(QFile::exists(vault + QStringLiteral(".unreadable")));

        ASSERT_EQ(::remove(QFile::encodeName(vault).constData()), 0);
        awaitFileWork(storage->write("user", QStringLiteral("after"), kVaultOptions));
        EXPECT_EQ(awaitFileWork(storage->read("user", kVaultOptions)), QStringLiteral("after"));
    }
}

}  // namespace
