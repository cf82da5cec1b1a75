/*
 * Holds the two sets of look values and decides which one the app is drawn with. Each set is a
 * filled SkinValues handed to the Skin constructor, so the two skins differ only in data, apart
 * from the failure icon, which is a virtual call. One owning pointer, reached through currentSlot,
 * is shared by current, recreateSkin and setCurrentSkin: the first read fills it, and replacing it
 * deletes the skin it held.
 */
#include "skin.h"

#include "core/identity/app_identity.h"
#include "ui/shell/dialogs/dialog_icons.h"

namespace mirrow::app {
namespace {

// Keeps the top byte as alpha, so 0x12000000 is black at 18 of 255; QColor's own QRgb constructor
// would make it opaque.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

SkinValues aliasValues()
{
    SkinValues v;
    v.themeName = QStringLiteral("vesk");
    v.plansRoute = QStringLiteral("myPlans");
    v.recommendedMark = QColor::fromRgba(0xFFF44336);
    v.accent = argb(0xFFF8B500);
    v.text = argb(0xFF000000);
    v.pageBackground = argb(0xFFF2F2F7);
    v.card = argb(0xFFFFFFFF);
    v.warningLabel = argb(0xFFEB363A);
    v.buttonShape = {false, 8};
    v.showsBottomNavigation = true;
    v.focusHighlight = argb(0x12000000);
    v.buttonIdleBorder = Qt::transparent;
    // A copy of the accent, not a link to it: the accent has to be set above this line, here and
    // for toolIcon.
    v.outlineLine = v.accent;
    v.outlineLabel = argb(0xFF000000);
    v.expandedTileForeground = argb(0xFF000000);
    v.collapsedTileForeground = argb(0xFF000000);
    v.fieldError = argb(0xFFC62828);
    v.compactLabel = argb(0xFFFFFFFF);
    v.compactBorder = false;
    v.cardButtonLabel = argb(0xFFFFFFFF);
    v.cardButtonBorder = false;
    v.cardButtonHorizontalInset = 5;
    v.onAccent = argb(0xFF000000);
    v.onPage = argb(0xFF000000);
    v.toolIcon = v.accent;
    v.secondary = argb(0x8A000000);
    v.tileFill = argb(0xFFFFFFFF);
    v.asyncLabel = argb(0xFF000000);
    v.asyncIdleBorder = false;
    return v;
}

SkinValues productValues()
{
    SkinValues v;
    v.themeName = QStringLiteral("quenlark");
    v.plansRoute = QStringLiteral("account");
    v.recommendedMark = QColor::fromRgba(0xFFFF9800);
    v.accent = argb(0xFF0EBA6C);
    v.text = argb(0xFFFFFFFF);
    v.pageBackground = argb(0xFF122439);
    v.pageBackgroundImage = QStringLiteral("assets/images/themes/quenlark/background.jpg");
    v.plainPageBackgroundImage = QStringLiteral("assets/images/themes/quenlark/background_plain.jpg");
    v.card = argb(0xFF313F53);
    v.warningLabel = argb(0xFFF76525);
    // With stadium set, radiusFor halves the height and ignores the 25: a box 42 px high gets 21.
    v.buttonShape = {true, 25};
    v.showsBottomNavigation = false;
    v.focusHighlight = argb(0x33FFFFFF);
    v.buttonIdleBorder = argb(0xFF0EBA6C);
    v.outlineLine = v.accent;
    v.outlineLabel = argb(0xFFFFFFFF);
    v.expandedTileForeground = v.accent;
    v.collapsedTileForeground = argb(0xFFFFFFFF);
    v.fieldError = argb(0xFFEF9A9A);
    v.compactLabel = argb(0xFF1F3044);
    v.compactBorder = true;
    v.cardButtonLabel = argb(0xFF1F3044);
    v.cardButtonBorder = true;
    v.cardButtonHorizontalInset = 10;
    v.onAccent = argb(0xFFFFFFFF);
    v.onPage = argb(0xFFFFFFFF);
    v.toolIcon = argb(0xFFFFFFFF);
    v.secondary = argb(0x8AFFFFFF);
    v.tileFill = argb(0xFF1F3044);
    v.asyncLabel = argb(0xFFFFFFFF);
    v.asyncIdleBorder = true;
    v.errorPicture = QStringLiteral("assets/images/themes/quenlark/error.png");
    return v;
}

std::unique_ptr<Skin> &currentSlot()
{
    static std::unique_ptr<Skin> skin;
    return skin;
}

}  // namespace

std::optional<QString> Skin::pageBackgroundImage() const
{
    if (m_values.pageBackgroundImage.isEmpty())
        return std::nullopt;
    return m_values.pageBackgroundImage;
}

QWidget *Skin::errorIcon(QWidget *parent) const { return failureBadgeIcon(parent); }

// The reference lasts only until recreateSkin or setCurrentSkin replaces the skin, so read it
// again rather than keeping it.
const Skin &Skin::current()
{
    std::unique_ptr<Skin> &slot = currentSlot();
    if (!slot)
        slot = createSkin();
    return *slot;
}

AliasSkin::AliasSkin() : Skin(aliasValues()) {}

ProductSkin::ProductSkin() : Skin(productValues()) {}

QWidget *ProductSkin::errorIcon(QWidget *parent) const { return errorBadge(parent); }

// The comparison is exact and case-sensitive; every other id, an empty one included, gets the
// product skin.
std::unique_ptr<Skin> createSkin(const QString &appId)
{
    if (appId == QLatin1String(kBrandAlias))
        return std::make_unique<AliasSkin>();
    return std::make_unique<ProductSkin>();
}

std::unique_ptr<Skin> createSkin() { return createSkin(AppIdentity::app()); }

// The new skin is complete before the assignment deletes the old one.
void recreateSkin() { currentSlot() = createSkin(); }

void setCurrentSkin(std::unique_ptr<Skin> skin) { currentSlot() = std::move(skin); }

}  // namespace mirrow::app
