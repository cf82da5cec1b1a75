/*
 * Checks how names in double braces are replaced in texts. The fixture sets the device, language
 * and web domain that the expected texts contain, and the cases then add values from the caller or
 * from the session.
 */
#include <gtest/gtest.h>

#include "core/config/remote_config.h"
#include "core/i18n/placeholders.h"
#include "core/identity/app_identity.h"
#include "support/fake_platform.h"
#include "support/case_names.h"

using namespace mirrow;
using app::fillPlaceholders;

namespace {

class PlaceholdersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These values appear literally in the table below, so a change here needs the same change
        // there.
        app::AppIdentity::setDevice("dev-1");
        app::AppIdentity::setLang("zh_hans");
        app::RemoteConfig::instance().derived().officialWebDomain = QStringLiteral("example.test");
    }
    void TearDown() override { app::RemoteConfig::instance().reset(); }

    test::FakePlatform platform;
};

// Both texts are UTF-8 and are decoded as such, which matters for the yen sign.
struct FillCase {
    const char *text;
    const char *expected;
};

class FillPlaceholdersTest : public PlaceholdersTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillPlaceholdersTest, ReplacesKnownNamesOnly)
{
    const FillCase c = GetParam();
    EXPECT_EQ(fillPlaceholders(QString::fromUtf8(c.text), {{"amount", ": ¥9"}}), QString::fromUtf8(c.expected));
}

// Unknown names, triple braces and a name with a line break stay as they are. The amount is put in
// exactly as given, so "min{{amount}}." becomes "min: ¥9." with its colon and space.
INSTANTIATE_TEST_SUITE_P(
    Table, FillPlaceholdersTest,
    ::testing::Values(
        FillCase{"{{app}}/{{source}}/{{platform}}/{{channel}}", "vesk/mirrow/macos/seo"},
        FillCase{"{{device}} {{lang}} {{bundleID}} {{version}}+{{build}}", "dev-1 zh_hans com.quenlark.macos 3.2.0+320"},
        FillCase{"https://{{officialWeb}}/faq", "https://example.test/faq"},
        FillCase{"min{{amount}}.", "min: ¥9."},
        FillCase{"{{unknown}} stays", "{{unknown}} stays"},
        FillCase{"{{{app}}}", "{{{app}}}"},
        FillCase{"{{app}}{{app}}", "veskvesk"},
        FillCase{"{{ap\np}}", "{{ap\np}}"},
        FillCase{"no braces", "no braces"}),
    testsupport::namedBy(&FillCase::text));

TEST_F(PlaceholdersTest, SessionValuesAreFilledOnlyWhenAskedFor)
{
    const QString link = QStringLiteral("https://example.test/pay?t={{token}}&u={{uid}}&n={{name}}");
    EXPECT_EQ(fillPlaceholders(link), link) << "general texts never carry the session";
    // The fields are given as token, name and uid, so "ann" fills n and "42" fills u, whatever
    // their order in the link.
    EXPECT_EQ(fillPlaceholders(link, {}, app::SessionPlaceholders{"tok-secret", "ann", "42"}), "https://example.test/pay?t=tok-secret&u=42&n=ann");
}

TEST_F(PlaceholdersTest, CallerValuesWinAndNoneStaysNone)
{
    // The platform has a built-in value, macos in the table above, and the caller's value takes
    // its place.
    EXPECT_EQ(fillPlaceholders(QStringLiteral("{{platform}}"), {{"platform", "linux"}}), "linux");
    EXPECT_EQ(fillPlaceholders(std::optional<QString>()), std::nullopt);
}

}  // namespace
