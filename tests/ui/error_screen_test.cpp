/*
 * Builds the error screen directly, without a start, and checks what it derives from its two
 * arguments and from the global boot stage. The stage has to be set before a screen is
 * constructed, because the headline takes its number from it.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "core/boot_stage.h"
#include "ui/shell/error_screen.h"
#include "support/case_names.h"

using mirrow::app::BootStage;
using mirrow::app::ErrorScreen;

namespace {

struct LocaleCase {
    const char *locale;
    bool chinese;
};

class ErrorScreenLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(ErrorScreenLocale, ChoosesTheLanguageFromTheLocaleParts)
{
    BootStage::set(mirrow::app::BootPoint::LogOpening);
    ErrorScreen screen("detail", GetParam().locale);
    auto *title = screen.findChild<QLabel *>("errorTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), GetParam().chinese ? QString("出错了！！！") : QString("Something went wrong !!!"))
        << GetParam().locale;
}

// The language part has to be "zh" as a whole: "zh" and "zh_TW" give Chinese, while "zhx_CN"
// merely begins with it and gets English, as does an empty locale.
INSTANTIATE_TEST_SUITE_P(Locales, ErrorScreenLocale,
                         ::testing::Values(LocaleCase{"zh_Hans_CN", true}, LocaleCase{"zh", true},
                                           LocaleCase{"zh_TW", true}, LocaleCase{"en_US", false},
                                           LocaleCase{"", false}, LocaleCase{"zhx_CN", false}),
    testsupport::namedBy(&LocaleCase::locale));

TEST(ErrorScreen, ShowsTheStageInRedAndTheDetailLast)
{
    BootStage::set(mirrow::app::BootPoint::LogOpening);
    ErrorScreen screen("b:1:2: boom", "en_US");
    auto *headline = screen.findChild<QLabel *>("errorHeadline");
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->text(), "Error 2.0");
    EXPECT_TRUE(headline->styleSheet().contains("#F44336"));
    ASSERT_NE(screen.findChild<QLabel *>("errorDetail"), nullptr);
    EXPECT_EQ(screen.findChild<QLabel *>("errorDetail")->text(), "b:1:2: boom");

    // A new screen picks up the new stage: LogOpening gave 2.0, WindowReady gives 9.5.
    BootStage::set(mirrow::app::BootPoint::WindowReady);
    ErrorScreen noDetail("", "en_US");
    // An empty detail creates no label at all, rather than an empty one.
    EXPECT_EQ(noDetail.findChild<QLabel *>("errorDetail"), nullptr) << "the column ends with the message";
    EXPECT_EQ(noDetail.findChild<QLabel *>("errorHeadline")->text(), "Error 9.5");
    // The stage is global, so it is put back for whichever test runs next in this process.
    BootStage::reset();
}

}  // namespace
