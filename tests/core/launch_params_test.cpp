/*
 * Checks how launch parameters are parsed from a text, captured from the clipboard and turned into
 * the install source. The parse table calls LaunchParams::parse directly. The capture tests set
 * the fake clipboard, run captureLaunchParams and read the shared LaunchParams values;
 * applyInstallSource comes after the capture. A last test covers which channel makes a store
 * build.
 */
#include <gtest/gtest.h>

#include "core/boot_stage.h"
#include "core/identity/app_identity.h"
#include "core/identity/launch_params.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/case_names.h"

using mirrow::app::LaunchParams;

namespace {

struct ParseCase {
    const char *text;
    QHash<QString, QString> expected;
};

class LaunchParamsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LaunchParamsParse, GivesThePairs)
{
    EXPECT_EQ(LaunchParams::parse(QString::fromUtf8(GetParam().text)), GetParam().expected) << GetParam().text;
}

// Escapes are decoded before the split, so source%3Dweb%26u%3D7 yields two pairs, while + stays a
// plus. A question mark after the first = belongs to the value, as in a=1?b=2. Spaces vanish even
// inside a value ("v 2" becomes "v2"), an empty key is dropped, an empty value is kept, and the
// last of two equal keys wins.
INSTANTIATE_TEST_SUITE_P(
    Texts, LaunchParamsParse,
    ::testing::Values(
        ParseCase{"", {}},
        ParseCase{"open?x=1&source=abc&u=42", {{"x", "1"}, {"source", "abc"}, {"u", "42"}}},
        ParseCase{"https://example.test/open?x=1&source=abc&u=42", {{"x", "1"}, {"source", "abc"}, {"u", "42"}}},
        ParseCase{"a=1?b=2", {{"a", "1?b=2"}}},
        ParseCase{"x?y?source=s", {{"source", "s"}}},
        ParseCase{"=v&k=&k2 = v 2", {{"k", ""}, {"k2", "v2"}}},
        ParseCase{"k=1&k=2", {{"k", "2"}}},
        ParseCase{"source%3Dweb%26u%3D7", {{"source", "web"}, {"u", "7"}}},
        ParseCase{"a+b=c+d", {{"a+b", "c+d"}}},
        ParseCase{"source=x&bad=%4", {{"source", "x"}, {"bad", "%4"}}},
        ParseCase{"no pairs here", {}}),
    testsupport::namedBy(&ParseCase::text));

class CaptureTest : public ::testing::Test {
protected:
    mirrow::test::FakePlatform platform;
};

TEST_F(CaptureTest, BrokenPercentSequenceIsParsedUndecodedAndMarked)
{
    platform.clipboard->content = QStringLiteral("source=abc&x=%4");
    mirrow::test::runTask(mirrow::app::captureLaunchParams());
    EXPECT_EQ(LaunchParams::values().value("source"), "abc");
    EXPECT_EQ(LaunchParams::values().value("x"), "%4");
    // Stage 11.0 was passed on the way; the capture then ends at 13.0.
    EXPECT_EQ(mirrow::app::BootStage::text(), "13.0");
}

TEST_F(CaptureTest, EmptyClipboardLeavesTheParametersEmptyAndSourceUnchanged)
{
    // Resetting the optional stands for a clipboard with no text at all, which is not the same as
    // an empty string.
    platform.clipboard->content.reset();
    mirrow::test::runTask(mirrow::app::captureLaunchParams());
    EXPECT_TRUE(LaunchParams::values().isEmpty());
    mirrow::app::applyInstallSource();
    EXPECT_EQ(mirrow::app::AppIdentity::clipboardSource(), "mirrow");
}

TEST_F(CaptureTest, SourceParameterBecomesTheInstallSource)
{
    platform.clipboard->content = QStringLiteral("x?y?source=s");
    mirrow::test::runTask(mirrow::app::captureLaunchParams());
    // Must follow the capture: the source it applies is the s just parsed from the clipboard text.
    mirrow::app::applyInstallSource();
    EXPECT_EQ(mirrow::app::AppIdentity::clipboardSource(), "s");
}

TEST(StoreBuild, DependsOnTheBundlesStoreChannel)
{
    using mirrow::app::AppIdentity;
    EXPECT_EQ(AppIdentity::storeChannelFor("com.quenlark.macos"), "macappstore");
    EXPECT_EQ(AppIdentity::storeChannelFor("com.brindwell.appstore"), "vesk_appstore");
    EXPECT_EQ(AppIdentity::storeChannelFor("unknown.bundle"), "");

    mirrow::test::FakePlatform platform;  // bundle com.quenlark.macos
    EXPECT_FALSE(AppIdentity::isStoreBuild()) << "the default channel is seo";
    // The build counts as a store build once the channel equals the one listed for its bundle: seo
    // does not match macappstore, this value does.
    AppIdentity::setChannel("macappstore");
    EXPECT_TRUE(AppIdentity::isStoreBuild());
}

}  // namespace
