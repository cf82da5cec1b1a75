/*
 * Checks the program's entry: the language forced by an argument, the driver uninstall that ends
 * the process early, and the short texts made for crashes. Language and stack frame rules are
 * tables run through parameterized tests. The uninstall test calls the real main function with the
 * process exit replaced by a counter.
 */
#include <gtest/gtest.h>

#include "core/app_engine.h"
#include "startup/bootstrap.h"
#include "core/boot_stage.h"
#include "support/fake_platform.h"
#include "support/case_names.h"

using mirrow::app::forcedLanguageFrom;

namespace {

struct LangCase {
    QStringList arguments;
    std::optional<QString> expected;
};

class ForcedLanguage : public ::testing::TestWithParam<LangCase> {};

TEST_P(ForcedLanguage, TakesOnlyTheFirstKnownLangArgument)
{
    EXPECT_EQ(forcedLanguageFrom(GetParam().arguments), GetParam().expected) << GetParam().arguments.join(' ').toStdString();
}

// The first --lang= argument decides alone: fr followed by zh_hans gives nothing, while an
// unrelated -v before it is passed over. The empty list needs a name of its own, since joining it
// would give an empty test name.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ForcedLanguage,
    ::testing::Values(LangCase{{}, std::nullopt}, LangCase{{"--lang=zh_hans"}, QString("zh_hans")},
                      LangCase{{"--lang=en"}, QString("en")}, LangCase{{"--lang=fr"}, std::nullopt},
                      LangCase{{"--lang="}, std::nullopt},
                      LangCase{{"--lang=fr", "--lang=zh_hans"}, std::nullopt},
                      LangCase{{"-v", "--lang=zh_hans", "--lang=en"}, QString("zh_hans")},
                      LangCase{{"--language=en"}, std::nullopt}),
    testsupport::namedBy([](const LangCase &c) { return c.arguments.isEmpty() ? std::string("no_arguments") : c.arguments.join(' ').toStdString(); }));

TEST(Entry, UninstallDriverEndsTheProcessWithoutAStart)
{
    mirrow::test::FakePlatform platform;
    int exits = 0;
    // A real exit would end the test program here; the counter lets main return so that the checks
    // can run.
    mirrow::app::AppEngine::setProcessExit([&] { ++exits; });
    mirrow::app::main({"--lang=zh_hans", "--uninstallDriver"});
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(mirrow::app::BootStage::value().has_value()) << "the bootstrap must not run";
    EXPECT_FALSE(mirrow::app::AppGlobals::forcedLanguage().has_value());
    // The counter refers to a local variable, so the handler must be replaced before this test
    // returns.
    mirrow::app::AppEngine::setProcessExit([] { std::exit(0); });
}

struct FrameCase {
    const char *location;
    const char *expected;
};

class ShortFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ShortFrames, KeepsTheInitialsLineAndColumn)
{
    EXPECT_EQ(mirrow::app::shortenStackFrame(GetParam().location), GetParam().expected);
}

// Initials are taken at underscores and after a digit: vpn_controller2x gives v, c and x. The file
// extension is dropped, and a text without both line and column stays as it is.
INSTANTIATE_TEST_SUITE_P(Locations, ShortFrames,
                         ::testing::Values(FrameCase{"splash_page_state:120:7", "sps:120:7"},
                                           FrameCase{"splash_page_state.cpp:120:7", "sps:120:7"},
                                           FrameCase{"bootstrap.cpp:88:5", "b:88:5"},
                                           FrameCase{"vpn_controller2x.cpp:3:1", "vcx:3:1"},
                                           FrameCase{"no-colon", "no-colon"}, FrameCase{"file:12", "file:12"}),
    testsupport::namedBy(&FrameCase::location));

TEST(CrashText, ErrorWithoutAppFramesBeginsWithTheSeparator)
{
    EXPECT_EQ(mirrow::app::crashText(std::make_exception_ptr(std::runtime_error("boom"))), ": boom");
}

}  // namespace
