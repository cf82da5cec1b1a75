#pragma once

#include <QColor>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace mirrow::app {

// How a skin rounds its buttons: a fixed corner radius, or a stadium (ends fully round).
struct ButtonShape {
    bool stadium = false;
    int radius = 8;

    // The corner radius a box of this height gets.
    int radiusFor(int height) const { return stadium ? height / 2 : radius; }
};

// One colour pair of a control whose look follows the keyboard focus.
struct FocusColours {
    QColor idle;
    QColor focused;
};

// Everything that differs between the skins, as data. Widgets read these values; none of them asks which
// skin is current.
struct SkinValues {
    // The `{{theme}}` of asset paths.
    QString themeName;
    // Where a finished payment leads: the account's plans.
    QString plansRoute;
    // The mark of a recommended payment method.
    QColor recommendedMark;
    QColor accent;
    QColor text;
    QColor pageBackground;
    // An asset path; empty when the page background is only a colour.
    QString pageBackgroundImage;
    // The quieter picture of pages that carry a large picture of their own (splash, side menu); empty:
    // those pages show the background colour.
    QString plainPageBackgroundImage;
    QColor card;
    QColor warningLabel;
    ButtonShape buttonShape;
    bool showsBottomNavigation = false;

    // Focus highlight of controls and the pressed overlay of icon buttons.
    QColor focusHighlight;
    // The idle border of `buildButtonStyle`.
    QColor buttonIdleBorder;
    // `outlinedButtonStyle` draws its line and fill in this colour and writes its label in the other.
    QColor outlineLine;
    QColor outlineLabel;
    // Expansion tiles: icon and text when expanded and when collapsed.
    QColor expandedTileForeground;
    QColor collapsedTileForeground;

    // The error text under a text field.
    QColor fieldError;
    // Compact and card buttons.
    QColor compactLabel;
    bool compactBorder = false;
    QColor cardButtonLabel;
    bool cardButtonBorder = false;
    int cardButtonHorizontalInset = 5;
    // Content drawn on an accent fill (icon-label buttons) and on the page (bookmark icons, row titles).
    QColor onAccent;
    QColor onPage;
    // The copy and test icons of the staff tools' host rows.
    QColor toolIcon;
    // Secondary text and icons of menu rows.
    QColor secondary;
    // The fill of bookmark tiles.
    QColor tileFill;
    // The async button: label without focus, and the spinner colour when focused.
    QColor asyncLabel;
    // The async button keeps a 1 px border in its own colour when idle.
    bool asyncIdleBorder = false;

    // Failure dialogs show this themed picture, tinted red; empty: the drawn failure badge.
    QString errorPicture;
};

// One of the two looks of the app. Exactly one is current; it is created at first use from the app id and
// created again when the app returns to its default id.
class Skin {
public:
    virtual ~Skin() = default;

    const SkinValues &values() const { return m_values; }
    const QString &themeName() const { return m_values.themeName; }
    const QString &plansRoute() const { return m_values.plansRoute; }
    const QColor &accent() const { return m_values.accent; }
    const QColor &textColour() const { return m_values.text; }
    const ButtonShape &buttonShape() const { return m_values.buttonShape; }

    virtual QColor pageBackgroundColour() const { return m_values.pageBackground; }
    // An asset path; none when the page has only a colour.
    virtual std::optional<QString> pageBackgroundImage() const;
    virtual QColor outlineLineColour() const { return m_values.outlineLine; }
    virtual QColor outlineLabelColour() const { return m_values.outlineLabel; }
    // The picture failure dialogs show, made for `parent`.
    virtual QWidget *errorIcon(QWidget *parent = nullptr) const;

    // The current skin; the first call creates it with createSkin.
    static const Skin &current();

protected:
    explicit Skin(SkinValues values) : m_values(std::move(values)) {}

private:
    SkinValues m_values;
};

// The look of installs under the brand alias: light pages, gold accent, rounded buttons, bottom bar.
class AliasSkin final : public Skin {
public:
    AliasSkin();
};

// The product's own look: dark navy pages over a background picture, green accent, stadium buttons.
class ProductSkin final : public Skin {
public:
    ProductSkin();
    QWidget *errorIcon(QWidget *parent = nullptr) const override;
};

// The brand alias word: installs whose app id is this get the alias skin.
inline constexpr const char *kBrandAlias = "vesk";

// The skin of an app id: AliasSkin for the brand alias, else ProductSkin.
std::unique_ptr<Skin> createSkin(const QString &appId);
// The skin of the current app id.
std::unique_ptr<Skin> createSkin();

// Makes a new skin from the current app id and makes it current; views built afterwards follow it. Called
// when the app returns to its default app id (`useDefaultTheme`).
void recreateSkin();
// Makes `skin` current (tests); none drops it so the next read creates one.
void setCurrentSkin(std::unique_ptr<Skin> skin);

}  // namespace mirrow::app
