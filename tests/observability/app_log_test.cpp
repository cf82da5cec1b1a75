/*
 * Tests the log file end to end: how an entry is drawn as a box, when opening the log empties the
 * file and when it adds to it, which messages reach it and what is redacted first. The fixture
 * gives each test a fake platform whose support folder holds logs.txt. A test opens the log on a
 * folder, runs logToFile to its end and reads the file back from disk. messageLines drops borders
 * and times, so entries can be compared by their text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include "core/logs/app_log.h"
#include "core/logs/redaction.h"
#include "observability/observability_fakes.h"
#include "platform/analytics.h"
#include "platform/platform_registry.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

using namespace mirrow;
using namespace std::chrono_literals;

namespace {

// 119 line characters and one corner or edge character make up the 120 characters checked for the
// top border.
const QString kRule = QString(119, QChar(u'─'));
const QString kDivider = QString(119, QChar(u'┄'));

class AppLogTest : public ::testing::Test {
protected:
    QString logPath() const { return platform.supportDir.filePath("logs.txt"); }
    QString logText() const
    {
        // A file that cannot be opened reads as an empty text, which messageLines turns into an
        // empty list.
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList messageLines() const
    {
        QStringList out;
        // The prefix takes five UTF-16 units: the border, a space, two for the bug sign, which
        // lies outside the basic plane, and a space. mid(5) removes just that and keeps the
        // message's own indentation.
        for (const QString &line : logText().split('\n'))
            if (line.startsWith(QStringLiteral("│ 🐛 ")))
                out.append(line.mid(5));
        return out;
    }

    test::FakePlatform platform;
};

TEST(BoxedLogEntry, HasTheBordersTimeAndOneLinePerMessageLine)
{
    const QString entry = QString::fromUtf8(
        app::boxedLogEntry(QStringLiteral("first\nsecond"), QTime(9, 5, 7, 42), std::chrono::microseconds(3723004005)));
    const QStringList lines = entry.split('\n');
    ASSERT_EQ(lines.size(), 7) << "five box lines, two message lines and the final line feed";
    EXPECT_EQ(lines[0], QStringLiteral("┌") + kRule);
    // 3723004005 microseconds are 3723 seconds and 4005 microseconds, which gives 1:02:03 and
    // .004005.
    EXPECT_EQ(lines[1], QStringLiteral("│ 09:05:07.042 (+1:02:03.004005)"));
    EXPECT_EQ(lines[2], QStringLiteral("├") + kDivider);
    EXPECT_EQ(lines[3], QStringLiteral("│ 🐛 first"));
    EXPECT_EQ(lines[4], QStringLiteral("│ 🐛 second"));
    EXPECT_EQ(lines[5], QStringLiteral("└") + kRule);
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[0].size(), 120);
}

TEST_F(AppLogTest, FirstSetUpEmptiesTheFileAndEntriesFollowEachOther)
{
    {
        // The inner scope closes this file, so its text is on disk before the log opens the same
        // path.
        QFile old(logPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("from the previous run\n");
    }
    app::AppLog::open(platform.supportDir.path());
    test::runTask(app::logToFile(QStringLiteral("----------PROD LOGS----------")));
    // A map is written as indented JSON, one message line for each line of it; the list inside
    // shows the deeper indentation.
    test::runTask(app::logToFile(QVariantMap{{"a", 1}, {"b", QVariantList{true}}}));

    EXPECT_FALSE(logText().contains("previous run"));
    EXPECT_EQ(messageLines(), (QStringList{"----------PROD LOGS----------", "{", "  \"a\": 1,", "  \"b\": [", "    true",
                                           "  ]", "}"}));
    EXPECT_TRUE(logText().startsWith(QStringLiteral("┌") + kRule + "\n│ "));

    app::AppLog::open(platform.supportDir.path());
    test::runTask(app::logToFile(QStringLiteral("after a second set-up")));
    EXPECT_EQ(messageLines().first(), "----------PROD LOGS----------") << "a second set-up keeps the file";
    EXPECT_EQ(messageLines().last(), "after a second set-up");
}

TEST_F(AppLogTest, SetUpFromABackgroundContextAppends)
{
    {
        QFile old(logPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the app's own entries\n");
    }
    // Running on a thread other than the test's is what makes this a background set-up, and then
    // the text already in the file has to survive.
    QThread *worker = QThread::create([this] {
        app::AppLog::open(platform.supportDir.path());
        // The returned task is not waited for. This thread runs no event loop, so the entry has to
        // be written before the function ends.
        app::logToFile(QStringLiteral("background run"));
    });
    worker->start();
    // The thread must have finished before the file is read and before the thread object, which
    // the caller owns, is deleted.
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    EXPECT_TRUE(logText().startsWith("the app's own entries\n"));
    EXPECT_EQ(messageLines(), QStringList{"background run"});
}

TEST_F(AppLogTest, WithoutASupportFolderNothingIsWritten)
{
    app::AppLog::open(QString());
    test::runTask(app::logToFile(QStringLiteral("lost")));
    EXPECT_TRUE(app::AppLog::filePath().isEmpty()) << "no file, not even \"/logs.txt\"";
    EXPECT_FALSE(QFile::exists(logPath()));
}

TEST_F(AppLogTest, DebugLogWritesOnlyInDebugBuilds)
{
    app::AppLog::open(platform.supportDir.path());
    // Called before the production entry, so in a debug build its line has to come first.
    app::debugLog(QStringLiteral("debug only"));
    test::runTask(app::logToFile(QStringLiteral("production")));
#ifdef NDEBUG
    EXPECT_EQ(messageLines(), QStringList{"production"});
#else
    EXPECT_EQ(messageLines(), (QStringList{"debug only", "production"}));
#endif
}

TEST_F(AppLogTest, SecretsNeverReachTheFile)
{
    app::AppLog::open(platform.supportDir.path());
    // Everything from the question mark to the next space becomes one [redacted], so the word
    // after the address stays. In the form body further down, fields are judged one by one.
    test::runTask(app::logToFile(QStringLiteral("GET https://h.example/api?token=t0k&password=p4ss failed")));
    test::runTask(app::logToFile(QVariantMap{{"url", "https://h.example/x?sign=s1"}, {"token", "t0k"}}));
    test::runTask(app::logToFile(QStringLiteral("body token=t0k&name=ann")));
    const QString text = logText();
    EXPECT_FALSE(text.contains("t0k"));
    EXPECT_FALSE(text.contains("p4ss"));
    EXPECT_FALSE(text.contains("s1"));
    EXPECT_TRUE(text.contains("https://h.example/api?[redacted] failed"));
    EXPECT_TRUE(text.contains("name=ann")) << "other fields stay readable";
}

// Each kind of secret is found from the one character it needs, with none of the others in the text;
// a text with none of them comes back as it was.
TEST(RedactionTest, EachKindOfSecretIsFoundOnItsOwn)
{
    // In the JSON case the number under a secret name comes back as a quoted text, so the result
    // is still valid JSON.
    const struct {
        const char *text;
        const char *redacted;
    } cases[] = {
        {"see https://h.example/a?abc now", "see https://h.example/a?[redacted] now"},
        {"body token:t0k password=p4ss", "body token:t0k password=[redacted]"},
        {R"({"sign": 12345})", R"({"sign": "[redacted]"})"},
        {"Ssc: token t0k stays, nothing marks it", "Ssc: token t0k stays, nothing marks it"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app::redactSecrets(QString::fromUtf8(c.text)).toStdString(), c.redacted) << c.text;
}

TEST_F(AppLogTest, CallbackMessagesAreCalledWhenPrinted)
{
    app::AppLog::open(platform.supportDir.path());
    int calls = 0;
    // The callback counts its own calls: one entry has to work out its message exactly once.
    test::runTask(app::logToFile(app::LogMessage(std::function<QVariant()>([&] {
        ++calls;
        return QVariant(QStringLiteral("computed"));
    }))));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(messageLines(), QStringList{"computed"});
}

TEST_F(AppLogTest, CrashReportsGoToTheProductionLog)
{
    app::AppLog::open(platform.supportDir.path());
    auto reporter = platform::registry().find<platform::CrashReporter>();
    ASSERT_NE(reporter, nullptr);
    // Nothing is waited for here, so the report has to be in the file when recordError returns.
    reporter->recordError(QStringLiteral("Fatal error: it broke"), true);
    EXPECT_EQ(messageLines(), QStringList{"Fatal error: it broke"});
}

}  // namespace

namespace {

mode_t modeOf(const QString &path)
{
    // Zeroed first, so a path that stat cannot read gives mode 0, which matches neither expected
    // mode.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

// The log holds the user's and the device's ids: an open file and folder of an earlier run are closed too.
TEST_F(AppLogTest, TheLogAndItsFolderAreForTheUserAlone)
{
    // With this mask new files and folders are readable by others, so the modes expected below
    // have to be set by the log itself. The mask belongs to the whole process and is put back at
    // the end.
    const mode_t previous = ::umask(022);
    const QString folder = platform.supportDir.filePath("Quenlark/MirrowVPN");
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QFile(folder + "/logs.txt").open(QIODevice::WriteOnly);
    ::chmod(QFile::encodeName(folder + "/logs.txt").constData(), 0644);

    app::AppLog::open(folder);
    test::runTask(app::logToFile(QStringLiteral("user u-1 on device d-1")));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(modeOf(folder + "/logs.txt"), mode_t(0600));
    app::AppLog::close();
    ::umask(previous);
}

}  // namespace
