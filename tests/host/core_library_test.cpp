/*
 * Drives CoreLibrary against the bundled libcore.so, whose answers and call log are steered
 * through FAKE_CORE_* environment variables. One group loads the library, calls it and compares
 * the returned texts or the log file with what went in. A table feeds raw bytes straight to
 * copyResult, with no library loaded. The last group lays out folders with chosen modes and owners
 * and checks which path pathForHelper gives back. The environment is shared by the whole process,
 * so a variable a test leaves set is seen by the tests after it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "core/core_library.h"

using mirrow::host::CoreLibrary;

namespace {

QString bundledCore() { return QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/Frameworks/libcore.so"); }

TEST(CoreLibrary, CallsTheThreeFunctionsAndCopiesResults)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("calls.txt");
    // Set before the load, so the values are in place for whatever the library does from then on.
    qputenv("FAKE_CORE_LOG", log.toUtf8());
    qputenv("FAKE_CORE_VERSION", "9.9.9");
    qputenv("FAKE_CORE_PROPERTY_0123456789abcdef0123456789abcdef", "signed");

    CoreLibrary core;
    ASSERT_TRUE(core.load(bundledCore())) << core.errorText().toStdString();
    EXPECT_EQ(core.tunnelVersion(), QString("9.9.9"));
    EXPECT_EQ(core.tunnelProperty("0123456789abcdef0123456789abcdef"), QString("signed"));
    // Absent texts go in as empty texts, never as null pointers.
    core.tunnelInit("vesk", QString(), "apple", "model", QString());

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString calls = QString::fromUtf8(file.readAll());
    // The log joins the five arguments with bars: vesk, empty, apple, model, empty gives
    // "vesk||apple|model|".
    EXPECT_TRUE(calls.contains("TunnelInit vesk||apple|model|"));
    EXPECT_FALSE(calls.contains("<null>"));
    qunsetenv("FAKE_CORE_LOG");
    qunsetenv("FAKE_CORE_VERSION");
}

// One row of the table for copyResult. A null pointer and an empty string are different inputs
// with different answers: the first gives no text, the second an empty one.
struct ResultCase {
    const char *name;
    const char *bytes;
    // nullopt stands for "no text"; an empty QString here would not compare equal to it.
    std::optional<QString> expected;
};

class CoreResults : public ::testing::TestWithParam<ResultCase> {};

TEST_P(CoreResults, OnlyValidUtf8IsAText)
{
    EXPECT_EQ(CoreLibrary::copyResult(GetParam().bytes), GetParam().expected);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. The malformed rows each break UTF-8 in their own way: "truncated" is
// "multibyte" without its last byte, and in "bad_continuation" the second byte, 28, lies outside
// the range 80 to BF that must follow C3.
INSTANTIATE_TEST_SUITE_P(
    Core, CoreResults,
    ::testing::Values(ResultCase{"null", nullptr, std::nullopt}, ResultCase{"empty", "", QString("")},
                      ResultCase{"ascii", "1.0.0", QString("1.0.0")},
                      ResultCase{"multibyte", "\xE2\x9C\x93", QString::fromUtf8("\xE2\x9C\x93")},
                      ResultCase{"bad_continuation", "\xC3\x28", std::nullopt},
                      ResultCase{"lone_continuation", "ok\x80", std::nullopt},
                      ResultCase{"truncated", "\xE2\x9C", std::nullopt},
                      ResultCase{"overlong", "\xC0\xAF", std::nullopt},
                      ResultCase{"surrogate", "\xED\xA0\x80", std::nullopt},
                      ResultCase{"latin1", "caf\xE9", std::nullopt}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(CoreLibrary, ResultsAreCopiedBeforeTheLibraryReusesItsMemory)
{
    // The key passed to tunnelProperty is the end of the variable's name: "first" is answered from
    // FAKE_CORE_PROPERTY_first.
    qputenv("FAKE_CORE_PROPERTY_first", "one");
    qputenv("FAKE_CORE_PROPERTY_second", "two");
    CoreLibrary core;
    ASSERT_TRUE(core.load(bundledCore()));
    // The library answers every call from the same buffer; the first text must survive the second call.
    const auto first = core.tunnelProperty("first");
    const auto second = core.tunnelProperty("second");
    // Compared only after both calls: a result that merely pointed into the library's buffer would
    // read "two" here.
    EXPECT_EQ(first, QString("one"));
    EXPECT_EQ(second, QString("two"));
    qunsetenv("FAKE_CORE_PROPERTY_first");
    qunsetenv("FAKE_CORE_PROPERTY_second");
}

TEST(CoreLibrary, AnAbsentKeyGoesInAsTheEmptyText)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("calls.txt");
    qputenv("FAKE_CORE_LOG", log.toUtf8());
    CoreLibrary core;
    ASSERT_TRUE(core.load(bundledCore()));
    EXPECT_TRUE(core.tunnelProperty(QString()).has_value());
    core.tunnelInit(QString(), QString(), QString(), QString(), QString());
    // Done before the ASSERT below, which would leave the test at once if the log cannot be
    // opened.
    qunsetenv("FAKE_CORE_LOG");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList calls = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // The whole log is compared, so it also shows that load() itself logs no call. An empty key
    // leaves just the space after the name, and five empty arguments leave their four bars.
    EXPECT_EQ(calls, (QStringList{"TunnelProperty ", "TunnelInit ||||"}));
}

TEST(CoreLibrary, InvalidUtf8AndNullResultsAreAbsent)
{

    qputenv("FAKE_CORE_INVALID_UTF8", "1");
    CoreLibrary core;
    ASSERT_TRUE(core.load(bundledCore()));
    // The rule of the table above, seen through a real call: bytes that are not UTF-8 come back as
    // no text, although the load succeeded.
    EXPECT_EQ(core.tunnelVersion(), std::nullopt);
    qunsetenv("FAKE_CORE_INVALID_UTF8");
}

TEST(CoreLibrary, MissingLibraryIsReported)
{
    CoreLibrary core;
    EXPECT_FALSE(core.load("/nonexistent/libcore.so"));
    EXPECT_FALSE(core.errorText().isEmpty());
    // After a failed load the object can still be called; it answers with no text instead of
    // reaching for a function it never found.
    EXPECT_EQ(core.tunnelVersion(), std::nullopt);
}


// The core library the privileged helper is told to load: only one nobody but root (or the helper's own
// user) can change; anything else is replaced by the installation's.
struct CorePlace {
    const char *name;
    // Changes the layout <dir>/shared/bundle/Frameworks/libcore.so (all the test's own, 0755) as the case
    // needs; returns the path to hand over.
    std::function<QString(const QTemporaryDir &dir, const QString &core)> lay;
    // True expects the canonical path of the test's core, false expects installedPath().
    bool trusted;
    bool rootHelper = false;  // the helper runs as root rather than as this user
};

// chmod sets exactly these bits, whatever the umask. ASSERT needs a function returning void and
// leaves only this one, so a caller goes on after a failure, which still fails the test.
void setMode(const QString &path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0); }

class CoreForHelper : public ::testing::TestWithParam<CorePlace> {};

TEST_P(CoreForHelper, OnlyAPathNobodyElseCanChangeIsHandedOver)
{
    QTemporaryDir dir;
    const QString core = dir.filePath("shared/bundle/Frameworks/libcore.so");
    QDir().mkpath(QFileInfo(core).path());
    // mkpath leaves the modes to the umask; fixing them gives each case the same start, so only
    // what its lay() changes can turn the answer.
    for (const QString &folder : {dir.filePath("shared"), dir.filePath("shared/bundle"), QFileInfo(core).path()})
        setMode(folder, 0755);
    QFile file(core);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    setMode(core, 0644);

    const QString given = GetParam().lay(dir, core);
    // The second argument is the user the helper runs as: 0 for root, otherwise the user running
    // the test.
    const QString handed = CoreLibrary::pathForHelper(given, GetParam().rootHelper ? 0 : ::geteuid());
    // Canonical, because a link must be resolved before the path is handed over: link.so comes
    // back as the real libcore.so.
    EXPECT_EQ(handed, GetParam().trusted ? QFileInfo(core).canonicalFilePath() : CoreLibrary::installedPath());
    // Were the two the same path, a refused core could not be told from an accepted one.
    EXPECT_NE(CoreLibrary::installedPath(), core);
}

INSTANTIATE_TEST_SUITE_P(
    Places, CoreForHelper,
    ::testing::Values(
        CorePlace{"InFoldersOfItsOwn", [](const QTemporaryDir &, const QString &core) { return core; }, true},
        CorePlace{"ThroughALinkToFoldersOfItsOwn",
                  [](const QTemporaryDir &dir, const QString &core) {
                      const QString link = dir.filePath("link.so");
                      QFile::link(core, link);
                      return link;
                  },
                  true},
        CorePlace{"InAFolderOthersMayWrite",
                  [](const QTemporaryDir &, const QString &core) {
                      setMode(QFileInfo(core).path(), 0777);
                      return core;
                  },
                  false},
        CorePlace{"InASharedFolderEvenWithTheStickyBit",
                  [](const QTemporaryDir &, const QString &core) {
                      // The sticky bit stops others from deleting or renaming files they do not
                      // own, but they can still add files, so the folder is refused all the same.
                      setMode(QFileInfo(core).path(), 01777);
                      return core;
                  },
                  false},
        CorePlace{"BelowAFolderOthersMayWrite",
                  [](const QTemporaryDir &dir, const QString &core) {
                      // Two levels above the file, and writable only for the group: whoever can
                      // write here could swap the whole bundle folder, so the parents count as
                      // well.
                      setMode(dir.filePath("shared"), 0775);
                      return core;
                  },
                  false},
        CorePlace{"AFileOthersMayWrite",
                  [](const QTemporaryDir &, const QString &core) {
                      // The folders stay 0755 here; the file's own mode is enough for a refusal.
                      setMode(core, 0666);
                      return core;
                  },
                  false},
        CorePlace{"AFolderOfAnotherUser",
                  [](const QTemporaryDir &dir, const QString &core) {
                      // Only root can give a folder away; anyone else hands over the path of a helper
                      // running as another user (root), to whom this user's folders are foreign.
                      if (::geteuid() == 0) {
                          // EXPECT rather than ASSERT, since ASSERT cannot be used in a function
                          // that returns a value.
                          EXPECT_EQ(::chown(QFile::encodeName(dir.filePath("shared")).constData(), 65534, 65534), 0);
                      }
                      return core;
                  },
                  false, true},
        CorePlace{"Missing", [](const QTemporaryDir &dir, const QString &) { return dir.filePath("absent.so"); },
                  false}),
    [](const auto &place) { return std::string(place.param.name); });

}  // namespace
