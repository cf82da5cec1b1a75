#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/core_library.h"

using mirrow::host::CoreLibrary;

namespace {

QString bundledCore() { return QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/Frameworks/libcore.so"); }

TEST(CoreLibrary, CallsTheThreeFunctionsAndCopiesResults)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("calls.txt");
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
    EXPECT_TRUE(calls.contains("TunnelInit vesk||apple|model|"));
    EXPECT_FALSE(calls.contains("<null>"));
    qunsetenv("FAKE_CORE_LOG");
    qunsetenv("FAKE_CORE_VERSION");
}

TEST(CoreLibrary, InvalidUtf8AndNullResultsAreAbsent)
{
    EXPECT_EQ(CoreLibrary::copyResult(nullptr), std::nullopt);
    EXPECT_EQ(CoreLibrary::copyResult("\xC3\x28"), std::nullopt);
    EXPECT_EQ(CoreLibrary::copyResult("\xE2\x9C\x93"), QString::fromUtf8("\xE2\x9C\x93"));

    qputenv("FAKE_CORE_INVALID_UTF8", "1");
    CoreLibrary core;
    ASSERT_TRUE(core.load(bundledCore()));
    EXPECT_EQ(core.tunnelVersion(), std::nullopt);
    qunsetenv("FAKE_CORE_INVALID_UTF8");
}

TEST(CoreLibrary, MissingLibraryIsReported)
{
    CoreLibrary core;
    EXPECT_FALSE(core.load("/nonexistent/libcore.so"));
    EXPECT_FALSE(core.errorText().isEmpty());
    EXPECT_EQ(core.tunnelVersion(), std::nullopt);
}

}  // namespace
