// The poster's key chain, configured colours and captions, what each poster prints, and the QR code it
// draws, read back by a scanner.
#include <gtest/gtest.h>

#include "core/config/remote_config.h"
#include "core/identity/app_identity.h"
#include "core/navigation/navigation.h"
#include "startup/navigation_wiring.h"
#include "core/i18n/locale_model.h"
#include "poster_test_support.h"
#include "support/case_names.h"
#include "ui/posters/gift_card_poster_page.h"
#include "ui/posters/poster_composition.h"
#include "ui/posters/poster_config.h"
#include "ui/posters/poster_page_state.h"
#include "ui/posters/share_poster_page.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::test {
namespace {

// Replaces the configuration for one test and puts the old one back; links read it through the program's
// navigation meanwhile.
class ConfigScope {
public:
    // The old values are copied in the initialiser list, before the body replaces them, and the
    // destructor restores them even when a failed ASSERT leaves the test early.
    explicit ConfigScope(const app::RemoteConfig::Values &values) : m_saved(app::RemoteConfig::instance().values())
    {
        app::RemoteConfig::instance().replace(values);
    }
    ~ConfigScope() { app::RemoteConfig::instance().replace(m_saved); }
    // The program's navigation, which reads the configuration above.
    const app::Navigation *navigation() const { return &m_navigation; }

private:
    app::RemoteConfig::Values m_saved;
    app::Navigation m_navigation{app::uiNavigationDependencies()};
};

// The chain runs from the most specific key to the one the kinds share. A gift card has three
// steps and the share poster two, so a gift_ key cannot change a share poster.
TEST(PosterKeys, EachKindHasItsChainAndOnlyAGiftCardConsultsTheGiftKeys)
{
    EXPECT_EQ(app::posterKeys("store_credit", "bg_url"),
              (QStringList{"gift_poster_bg_url", "store_credit_poster_bg_url", "poster_bg_url"}));
    EXPECT_EQ(app::posterKeys("share", "bg_url"), (QStringList{"share_poster_bg_url", "poster_bg_url"}));

    // All three text_color keys are set at once to make the order visible: the gift card gets
    // 0xFF111111 although 0xFF333333 is also in its chain.
    ConfigScope config({{"gift_poster_text_color", "0xFF111111"}, {"share_poster_text_color", "0xFF222222"},
                        {"store_credit_poster_text_color", "0xFF333333"}, {"poster_logo_url", "https://cdn.test/logo.png"}});
    EXPECT_EQ(app::posterConfigValue("store_credit", "text_color"), "0xFF111111") << "the gift card's own key first";
    EXPECT_EQ(app::posterConfigValue("share", "text_color"), "0xFF222222");
    EXPECT_EQ(app::posterConfigValue("share", "logo_url"), "https://cdn.test/logo.png") << "every poster's key last";
    EXPECT_FALSE(app::posterConfigValue("share", "bg_url")) << "no key of the chain held";
}

// Being held and having a text are different things: there is no value only when no key of the
// chain is in the table. The empty store_credit_poster_bg_url therefore hides poster_bg_url from
// the gift card, while the share poster, which has no bg_url key of its own here, still reaches
// it.
TEST(PosterKeys, AKeyHeldWithAnEmptyTextEndsTheChain)
{
    ConfigScope config({{"store_credit_poster_bg_url", ""}, {"poster_bg_url", "https://cdn.test/bg.png"},
                        {"share_poster_logo_url", std::nullopt}, {"poster_logo_url", "https://cdn.test/logo.png"}});
    EXPECT_EQ(app::posterConfigValue("store_credit", "bg_url"), QString()) << "held, though empty: the search stops";
    EXPECT_EQ(app::posterConfigValue("share", "bg_url"), "https://cdn.test/bg.png");
    // The stored nullopt comes back as an empty text; a result without a value would not compare
    // equal to QString().
    EXPECT_EQ(app::posterConfigValue("share", "logo_url"), QString()) << "a key holding nothing is held too";
}

// One spelling of a configured colour and the ARGB value it stands for; nullopt means the caller's
// default is expected.
struct ColourRow {
    const char *name;
    const char *text;
    std::optional<QRgb> colour;
};

// Decimal, hexadecimal after 0x, signed, and the low 32 bits of larger numbers; anything else is no colour.
const ColourRow kColours[] = {
    {"decimal", "4294901760", 0xFFFF0000},
    {"hex", "0xFF00FF00", 0xFF00FF00},
    {"hexUpperPrefix", "0XFF0000FF", 0xFF0000FF},
    {"hexLowerDigits", "0xff336699", 0xFF336699},
    {"minusOne", "-1", 0xFFFFFFFF},
    {"negativeHex", "-0x1000000", 0xFF000000},
    {"plusSign", "+255", 0x000000FF},
    {"blanksAround", " 0x80FFFFFF ", 0x80FFFFFF},
    {"lowBitsOfALargerNumber", "0x1FF000000", 0xFF000000},
    {"cssHash", "#FF0000", std::nullopt},
    {"cssHashWithAlpha", "#80FF0000", std::nullopt},
    {"empty", "", std::nullopt},
    {"prefixOnly", "0x", std::nullopt},
    {"hexWithoutPrefix", "FF0000", std::nullopt},
    {"signAfterPrefix", "0x-1", std::nullopt},
    {"decimalWithFraction", "12.5", std::nullopt},
    {"beyondSixtyFourBits", "0x1FFFFFFFFFFFFFFFF", std::nullopt},
    {"word", "red", std::nullopt},
};

// Runs once for each row of kColours, so a spelling that stops parsing is reported under its own
// name.
class PosterColour : public ::testing::TestWithParam<ColourRow> {};

// Some rows rest on 32-bit arithmetic: -0x1000000 is 0x100000000 - 0x1000000 = 0xFF000000, and -1
// becomes 0xFFFFFFFF. "+255" gives 0x000000FF, whose alpha of 0 is kept and not raised to opaque.
TEST_P(PosterColour, ParsesIntegersAndFallsBackOtherwise)
{
    const ColourRow &row = GetParam();
    // No row expects 0xFF123456, so a text that failed to parse cannot pass for one that did.
    const QColor fallback = QColor::fromRgba(0xFF123456);
    ConfigScope config({{"share_poster_subtitle_color", QString::fromUtf8(row.text)}});
    const QColor colour = app::posterConfigColor("share", "subtitle_color", fallback);
    EXPECT_EQ(colour.rgba(), row.colour.value_or(fallback.rgba())) << row.text;
}

INSTANTIATE_TEST_SUITE_P(Values, PosterColour, ::testing::ValuesIn(kColours), testsupport::ByName{});

// The rows above register under the suite name Values/PosterColour, so this plain test can use the
// name PosterColour without mixing two fixtures in one suite.
TEST(PosterColour, NothingConfiguredGivesTheDefault)
{
    ConfigScope config({});
    EXPECT_EQ(app::posterConfigColor("store_credit", "text_color", Qt::white), QColor(Qt::white));
}

// Captions are looked up through key chains too, but in the translation tables. The alternative QR
// chain puts both alternative keys before both plain ones, so a language with only the plain
// caption still prints one.
TEST(PosterCaptions, FallThroughTheChainToTheLastKey)
{
    EXPECT_EQ(app::posterCodeCaptionKeys("store_credit"),
              (QStringList{"gift_poster_code_label", "store_credit_poster_code_label", "poster_code_label", "gift_code_label",
                           "store_credit_code_label"}));
    EXPECT_EQ(app::posterQrCaptionKeys("share", true),
              (QStringList{"share_poster_qr_alt_label", "poster_qr_alt_label", "share_poster_qr_label", "poster_qr_label"}));
    EXPECT_EQ(app::posterQrCaptionKeys("share", false), (QStringList{"share_poster_qr_label", "poster_qr_label"}));

    // A table of the current language holding only the plain QR caption: the alternative chain falls
    // through to it, and a kind without any caption shows its last key itself.
    app::LocaleModel &locale = app::localeModelOf();
    const QString language = app::AppIdentity::lang();
    // With this table the first three keys of the alternative QR chain miss and the fourth gives
    // "Scan". The code caption finds nothing at all, so the last key of its chain comes back as
    // the text.
    app::TranslationTables tables;
    tables[language] = app::TranslationTable{{"poster_qr_label", "Scan"}};
    EXPECT_EQ(locale.translateFirst(app::posterQrCaptionKeys("share", true), std::nullopt, {}, &tables), "Scan");
    EXPECT_EQ(locale.translateFirst(app::posterCodeCaptionKeys("share"), std::nullopt, {}, &tables), "share_code_label");
    // gift_code_label is the fourth key of the gift card's chain, so this holds only while the
    // app's tables give no other text for the three before it.
    EXPECT_EQ(app::posterCodeCaption("store_credit"), app::translate("gift_code_label")) << "the app's own tables";
}

struct FileNameRow {
    const char *name;
    const char *code;
    const char *file;
};

// The name carries a code from a route: it cannot climb folders, hide an extension or grow without end.
const FileNameRow kFileNames[] = {
    {"plain", "GIFT-1", "mirrow_gift_GIFT-1.png"},
    {"underscore", "a_b", "mirrow_gift_a_b.png"},
    {"empty", "", "mirrow_gift_poster.png"},
    {"parentFolder", "../x", "mirrow_gift_x.png"},
    {"onlyDots", "../..", "mirrow_gift_poster.png"},
    {"absolutePath", "/etc/passwd", "mirrow_gift_etcpasswd.png"},
    {"spacesAndDots", "GC 1.exe", "mirrow_gift_GC1exe.png"},
    {"nonLatin", "礼品", "mirrow_gift_poster.png"},
    {"longCode", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-ABCDEFGH",
     "mirrow_gift_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.png"},
};

class GiftFileName : public ::testing::TestWithParam<FileNameRow> {};

// Characters outside the plain Latin letters, digits, underscore and hyphen are dropped and not
// replaced, so "GC 1.exe" becomes GC1exe. When nothing is left, as with "../..", the name falls
// back to "poster". The long code has 72 characters and is cut to 64, which drops the second
// ABCDEFGH.
TEST_P(GiftFileName, KeepsOnlySafeCharacters)
{
    EXPECT_EQ(app::giftPosterFileName(QString::fromUtf8(GetParam().code)), QString::fromUtf8(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(Codes, GiftFileName, ::testing::ValuesIn(kFileNames), testsupport::ByName{});

// fromApp tells whether the app's own navigation supplied the link; allowed is the answer expected
// for it.
struct LinkRow {
    const char *name;
    const char *link;
    bool fromApp;
    bool allowed;
};

// The template "https://gift.test/r": a link from the app's navigation always, from elsewhere only on its host.
const LinkRow kLinks[] = {
    {"appNavigation", "https://evil.test/x", true, true},
    {"outsideSameHost", "https://gift.test/other?sc=1", false, true},
    {"outsideHostCase", "https://GIFT.test/other", false, true},
    {"outsideOtherHost", "https://evil.test/x", false, false},
    {"outsideSubdomain", "https://gift.test.evil.test/x", false, false},
    {"outsideUserInfoTrick", "https://gift.test@evil.test/x", false, false},
    {"outsideOtherScheme", "javascript://gift.test/x", false, false},
    {"outsideEmpty", "", false, false},
};

class PosterLinkOrigin : public ::testing::TestWithParam<LinkRow> {};

TEST_P(PosterLinkOrigin, AnOutsideLinkMustPointAtTheTemplatesHost)
{
    ConfigScope config({{"store_credit_link", "https://gift.test/r"}});
    const LinkRow &row = GetParam();
    EXPECT_EQ(app::posterLinkAllowed(row.link, "store_credit_link", row.fromApp), row.allowed) << row.link;
}

INSTANTIATE_TEST_SUITE_P(Links, PosterLinkOrigin, ::testing::ValuesIn(kLinks), testsupport::ByName{});

// Without a template there is no host to compare with, so even a gift.test link is refused.
// fromRoute applies the same rule to route parameters: it drops the link and still keeps the card
// number.
TEST(PosterLinkOrigin, WithoutATemplateNoOutsideLinkIsTaken)
{
    ConfigScope config({});
    EXPECT_FALSE(app::posterLinkAllowed("https://gift.test/x", "store_credit_link", false));
    const app::GiftCardPosterArgs args =
        app::GiftCardPosterArgs::fromRoute({{"card_no", "G-7"}, {"gift_link", "https://evil.test/x"}}, false);
    EXPECT_EQ(args.cardNo, "G-7");
    EXPECT_FALSE(args.giftLink);
}

// The three calls take the link from three places. Code 1001 is added to referral_link as u=1001;
// with neither a code nor a link, share_poster_link is used and the alternative caption is
// switched on; a link that is passed in is printed unchanged under the ordinary caption, even
// without a code.
TEST(ReferralPoster, PrintsTheDefaultMessageTheCodeAndTheRightLink)
{
    ConfigScope config({{"referral_link", "https://invite.test/r"}, {"share_poster_link", "https://get.test/app"}});
    app::PosterContent poster = app::referralPoster(config.navigation(), "1001", std::nullopt, "", "Ann");
    EXPECT_EQ(poster.kind, "share");
    EXPECT_EQ(poster.message, app::translate("share_poster_msg")) << "a cleared message prints the default";
    EXPECT_EQ(poster.code, "1001");
    EXPECT_EQ(poster.qrData, "https://invite.test/r?u=1001");
    EXPECT_FALSE(poster.useAltQrLabel);

    // An empty code becomes no value at all, which is what tells the poster to advertise the app.
    poster = app::referralPoster(config.navigation(), "", std::nullopt, "Join me", "");
    EXPECT_EQ(poster.message, "Join me");
    EXPECT_FALSE(poster.code);
    EXPECT_EQ(poster.qrData, "https://get.test/app") << "no code: the configured app link";
    EXPECT_TRUE(poster.useAltQrLabel);

    poster = app::referralPoster(config.navigation(), "", QString("https://invite.test/given"), "m", "");
    EXPECT_EQ(poster.qrData, "https://invite.test/given");
    EXPECT_FALSE(poster.useAltQrLabel);
}

// Without referral_link there is nothing to put the code 1001 into, so qrData has no value, while
// the code itself stays on the poster.
TEST(ReferralPoster, WithoutTheTemplatesThereIsNoQrCode)
{
    ConfigScope config({});
    app::PosterContent poster = app::referralPoster(config.navigation(), "1001", std::nullopt, "m", "");
    EXPECT_EQ(poster.code, "1001") << "the code box still shows";
    EXPECT_FALSE(poster.qrData);
    EXPECT_FALSE(app::referralPoster(config.navigation(), "", std::nullopt, "m", "").qrData)
        << "no share_poster_link either";
}

// length is the number of characters the link is padded to; printedAsCode is false where the link
// is too long and its text is printed.
struct QrRow {
    const char *name;
    int length;
    bool printedAsCode;
};

// Links of a usual length up to the most a 72 px code can hold at one pixel a module; beyond, the text.
const QrRow kQrData[] = {
    {"shortLink", 40, true},
    {"giftLink", 90, true},
    {"longLink", 300, true},
    {"tooLongForTheSize", 900, false},
    {"tooLongForAnyCode", 4000, false},
};

class PosterQr : public ::testing::TestWithParam<QrRow> {};

// posterQrModules and the drawn picture must agree: a null result means the scanner finds no code,
// any other result means it reads the whole link back. The poster is composed without pictures,
// 360 px wide at scale 1.0.
TEST_P(PosterQr, TheCodeScansBackToItsDataOrTheTextIsPrinted)
{
    const QrRow &row = GetParam();
    QString data = QStringLiteral("https://gift.test/r?sc=");
    // The padding letter follows from the length so far. The prefix has 23 characters, so the
    // first letter added is 'a' + 23 = 'x', then y, z and a again; a link cut short or shifted
    // would not compare equal.
    while (data.size() < row.length)
        data += QChar(char16_t(u'a' + data.size() % 26));
    app::PosterContent content;
    content.kind = QStringLiteral("store_credit");
    content.message = QStringLiteral("Happy birthday!");
    content.code = QStringLiteral("GIFT-1");
    content.qrData = data;
    EXPECT_EQ(!app::posterQrModules(data).isNull(), row.printedAsCode);
    const app::PosterLook look = app::posterLook(content, QImage(), QImage());
    const QImage poster = app::composePoster(content, look, 360, 1.0);
    ASSERT_FALSE(poster.isNull());
    EXPECT_EQ(poster.height(), app::posterHeight(content, look, 360));
    if (row.printedAsCode)
        EXPECT_EQ(decodeQrIn(poster), data) << "at one image pixel a logical pixel, as the poster is saved";
    else
        EXPECT_EQ(decodeQrIn(poster), QString()) << "no code drawn";
}

INSTANTIATE_TEST_SUITE_P(Lengths, PosterQr, ::testing::ValuesIn(kQrData), testsupport::ByName{});

// A poster without code and QR data is 424 px high: 24 + 60 + 24 = 108 down to the message, 228
// after it, 308 and 400 after the two gaps, and 24 for the lower inset.
TEST(PosterLayout, GapsStandInForTheCodeBoxAndTheQrRow)
{
    app::PosterContent bare;
    bare.kind = QStringLiteral("share");
    const app::PosterLook look = app::posterLook(bare, QImage(), QImage());
    // Insets, the logo and its gap, the empty 120 px message block, the 80 and 92 px gaps.
    EXPECT_EQ(app::posterHeight(bare, look, 360), 24 + 60 + 24 + 120 + 80 + 92 + 24);
    app::PosterContent signedOnly = bare;
    signedOnly.senderName = QStringLiteral("Ann");
    EXPECT_EQ(app::posterHeight(signedOnly, look, 360), app::posterHeight(bare, look, 360)) << "the block keeps its 120 px";
    app::PosterContent withCode = bare;
    // This code holds an empty text where bare holds no value; both must give the 80 px gap.
    withCode.code = QString();
    EXPECT_EQ(app::posterHeight(withCode, look, 360), app::posterHeight(bare, look, 360)) << "an empty code draws no box";
    withCode.code = QStringLiteral("1001");
    // The box takes the place of the 80 px gap, so the poster may become lower than the bare 424
    // px. The check asks only for more than 424 - 80 + 24 = 368 px.
    EXPECT_GT(app::posterHeight(withCode, look, 360), app::posterHeight(bare, look, 360) - 80 + 24);
}

}  // namespace
}  // namespace mirrow::test
