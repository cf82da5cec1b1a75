// The home screen's share card as the running program places it: its look per skin, its focused label and
// the way to the referral page.
#include "referral_fixture.h"

#include "startup/account_card_wiring.h"
#include "startup/home_wiring.h"
#include "ui/posters/share_home_card.h"
#include "ui/referral/referral_page.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/widgets/icon_view.h"

namespace mirrow::test {
namespace {

class ShareHomeCardTest : public PointsPagesTest, public ::testing::WithParamInterface<PointsSkin> {
protected:
    void SetUp() override
    {
        PointsPagesTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // The home screen's cards, host work and plans' offer as the composition root gives them; the region
        // ads stay the test's.
        pages.cards = &programCards;
        pages.host = &app::uiHomeNeighbours();
        pages.upgrades = &app::storePlanUpgrades();
    }
    static QColor labelColour(app::ShareHomeCard *card)
    {
        card->label()->ensurePolished();
        return card->label()->palette().color(QPalette::WindowText);
    }

    app::AccountHomeCards programCards{pages};
};

TEST_P(ShareHomeCardTest, StandsOnTheHomeScreenInTheSkinsLookAndOpensTheReferralPage)
{
    const bool alias = QLatin1String(GetParam().name) == QLatin1String("alias");
    start(GetParam().appId);
    app::ShareHomeCard *card = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (card = child<app::ShareHomeCard>(QStringLiteral("shareHomeCard"))) != nullptr; }));
    settle();
    EXPECT_EQ(card->label()->text(), app::translate("share_home"));
    EXPECT_EQ(app::iconGlyph(card->icon()->icon()).fontCode, char32_t(0xE80D)) << "the share mark";
    if (alias) {
        EXPECT_LT(card->icon()->geometry().bottom(), card->label()->geometry().top()) << "the icon over the label";
    } else {
        EXPECT_LT(card->icon()->geometry().right(), card->label()->geometry().left()) << "the icon beside the label";
    }
    EXPECT_EQ(labelColour(card), alias ? QColor(Qt::black) : QColor(Qt::white));
    EXPECT_FALSE(card->hasFocus()) << "not focused at start";
    saveScreenshot(root.get(), QStringLiteral("share-home-card-") + QLatin1String(GetParam().name));

    card->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_EQ(labelColour(card), QColor(Qt::black)) << "a focused card's label reads on the focused fill";
    saveScreenshot(root.get(), QStringLiteral("share-home-card-focused-") + QLatin1String(GetParam().name));

    click(card);
    EXPECT_TRUE(spinUntil([&] { return topPage<app::ReferralPage>() != nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(Skins, ShareHomeCardTest, ::testing::ValuesIn(kPointsSkins), pointsSkinName);

}  // namespace
}  // namespace mirrow::test
