/*
 * Checks that an app id selects one of two looks and that the look's colours and shapes reach the
 * page background, the button styles and the theme's style sheet. The tests build skins of their
 * own with createSkin and compare them with literal colours, except for one that drives the
 * process-wide app id and current skin. That test has to put both back, because later tests in the
 * same process read the same state. Values shared by both looks are checked in a loop, and those
 * that differ are checked side by side.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "core/identity/app_identity.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/page_background.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"

namespace mirrow::test {
namespace {

using app::Skin;

TEST(SkinTest, AppIdChoosesTheSkin)
{
    // One row per app id. Colours are written as 0xAARRGGBB, so a leading FF means fully opaque.
    struct Case {
        const char *appId;
        bool alias;
        const char *theme;
        QRgb accent;
        QRgb page;
        bool bottomBar;
    };
    // The empty id and the upper-case "VESK" both land on the quenlark look, so the match is
    // case-sensitive and an unknown id falls back instead of failing.
    const Case cases[] = {
        {"vesk", true, "vesk", 0xFFF8B500, 0xFFF2F2F7, true},
        {"mirrow", false, "quenlark", 0xFF0EBA6C, 0xFF122439, false},
        {"", false, "quenlark", 0xFF0EBA6C, 0xFF122439, false},
        {"VESK", false, "quenlark", 0xFF0EBA6C, 0xFF122439, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.appId);
        const std::unique_ptr<Skin> skin = app::createSkin(QString::fromLatin1(c.appId));
        // dynamic_cast gives null for a skin of another class, so the comparison turns the class
        // that was picked into a flag.
        EXPECT_EQ(dynamic_cast<app::AliasSkin *>(skin.get()) != nullptr, c.alias);
        EXPECT_EQ(skin->themeName(), QLatin1String(c.theme));
        EXPECT_EQ(skin->accent().rgba(), c.accent);
        EXPECT_EQ(skin->pageBackgroundColour().rgba(), c.page);
        EXPECT_EQ(skin->values().showsBottomNavigation, c.bottomBar);
    }
}

TEST(SkinTest, CurrentSkinFollowsTheAppIdWhenRecreated)
{
    app::AppIdentity::setApp(QStringLiteral("vesk"));
    // Dropping the skin makes the next Skin::current() build one from the id set just above. With
    // a skin left over from before, the id would have no effect.
    app::setCurrentSkin(nullptr);
    EXPECT_EQ(Skin::current().themeName(), QStringLiteral("vesk"));
    app::AppIdentity::setApp(QStringLiteral("mirrow"));
    // Created once: a later change of the id alone does not swap the skin under the views.
    EXPECT_EQ(Skin::current().themeName(), QStringLiteral("vesk"));
    // Builds the skin again from the id as it is now, "mirrow", which is what finally moves the
    // theme to quenlark.
    app::recreateSkin();
    EXPECT_EQ(Skin::current().themeName(), QStringLiteral("quenlark"));
    // The id is reset before the skin is dropped, so whoever asks for the current skin next gets
    // one built from the default id.
    app::AppIdentity::reset();
    app::setCurrentSkin(nullptr);
}

TEST(SkinTest, PageBackgroundPrefersGivenThenPictureThenColour)
{
    const auto alias = app::createSkin(QStringLiteral("vesk"));
    const auto product = app::createSkin(QStringLiteral("mirrow"));
    // The vesk look has no picture, so the image path stays empty and the plain page colour is
    // used.
    EXPECT_TRUE(app::skinBackgroundDecoration(*alias).image.isEmpty());
    EXPECT_EQ(app::skinBackgroundDecoration(*alias).colour.rgba(), 0xFFF2F2F7);
    EXPECT_EQ(app::skinBackgroundDecoration(*product).image, QStringLiteral("assets/images/themes/quenlark/background.jpg"));
    // Carries both a colour and a picture that differ from the skin's own, so the check below can
    // tell the given background from the skin's default.
    const app::PageBackground given{QColor(Qt::red), QStringLiteral("assets/images/themes/quenlark/background_plain.jpg")};
    EXPECT_EQ(app::skinBackgroundDecoration(*product, given).image, given.image);
}

TEST(SkinTest, ButtonStylesByState)
{
    // These expectations hold for both looks. The values that depend on the look follow after the
    // loop.
    for (const char *appId : {"vesk", "mirrow"}) {
        SCOPED_TRACE(appId);
        const auto skin = app::createSkin(QString::fromLatin1(appId));
        const app::ButtonStyle wide = app::wideButtonStyle(*skin);
        // A disabled button shows a 1 px grey border; a focused one a white fill with a black label.
        EXPECT_EQ(wide.disabled.border.colour.rgba(), 0xFF9E9E9E);
        EXPECT_EQ(wide.disabled.border.width, 1.0);
        EXPECT_EQ(wide.focused.fill.rgba(), 0xFFFFFFFF);
        EXPECT_EQ(wide.focused.label.rgba(), 0xFF000000);
        // Compared exactly, so the width has to be kept as a double: 1.7 rounded to a float would
        // no longer be equal.
        EXPECT_EQ(wide.focused.border.width, 1.7);
        EXPECT_EQ(wide.minimumWidth, -1);
        EXPECT_EQ(wide.minimumHeight, 50);
        EXPECT_EQ(wide.idle.fill, skin->accent());
        const app::ButtonStyle accent = app::accentButtonStyle(*skin);
        EXPECT_EQ(accent.idle.label, skin->values().warningLabel);
        // An alpha of 0 makes the border invisible whatever its colour, and the accent style has
        // to keep it so in each of its three states.
        for (const app::ButtonLook &look : {accent.idle, accent.focused, accent.disabled})
            EXPECT_EQ(look.border.colour.alpha(), 0);
    }
    const auto alias = app::createSkin(QStringLiteral("vesk"));
    const auto product = app::createSkin(QStringLiteral("mirrow"));
    // For a size of 50, the minimum height checked above, vesk keeps a small fixed-looking corner
    // of 8 while quenlark gets 25, half the size, which rounds the ends completely.
    EXPECT_EQ(app::wideButtonStyle(*alias).shape.radiusFor(50), 8);
    EXPECT_EQ(app::wideButtonStyle(*product).shape.radiusFor(50), 25);
    EXPECT_EQ(app::wideButtonStyle(*alias).idle.border.colour.alpha(), 0);
    EXPECT_EQ(app::wideButtonStyle(*product).idle.border.colour.rgba(), 0xFF0EBA6C);
    EXPECT_EQ(app::accentButtonStyle(*alias).idle.label.rgba(), 0xFFEB363A);
    EXPECT_EQ(app::accentButtonStyle(*product).idle.label.rgba(), 0xFFF76525);
}

TEST(SkinTest, ThemeCarriesTheNamedStylesInTheSkinsColours)
{
    const auto product = app::createSkin(QStringLiteral("mirrow"));
    const app::ThemeData theme = app::buildThemeData(*product);
    EXPECT_EQ(theme.palette.color(QPalette::Highlight).rgba(), 0xFF0EBA6C);
    EXPECT_EQ(theme.palette.color(QPalette::WindowText).rgba(), 0xFFFFFFFF);
    EXPECT_TRUE(theme.font.families().contains(QStringLiteral("Century Gothic")));
    // The selectors match on a dynamic property, so a name missing from the sheet would leave
    // buttons carrying it without their style.
    for (const char *name : {"wide", "accent", "compact", "card", "outlined"})
        EXPECT_TRUE(theme.styleSheet.contains(QStringLiteral("[mirrowButtonStyle=\"%1\"]").arg(QLatin1String(name)))) << name;
    EXPECT_TRUE(theme.styleSheet.contains(QStringLiteral("border-radius: 25px")));
    EXPECT_TRUE(theme.styleSheet.contains(app::cssColour(QColor::fromRgba(0xFF0EBA6C))));

    // A button takes its style by name, from the one style sheet.
    QWidget root;
    app::applyTheme(&root, *product);
    auto *button = new QPushButton(QStringLiteral("Go"), &root);
    // Stores the text "wide" in the property, the same text the selector in the style sheet looks
    // for. The two have to stay equal for the style to apply.
    app::applyButtonStyle(button, app::ButtonStyleName::Wide);
    EXPECT_EQ(button->property(app::kButtonStyleProperty).toString(), QStringLiteral("wide"));
}

}  // namespace
}  // namespace mirrow::test
