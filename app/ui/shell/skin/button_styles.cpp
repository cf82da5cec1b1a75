/*
 * Derives button colours, sizes and padding from a skin and turns them into style-sheet text. The
 * builders layer on one another: buildButtonStyle() fills in a whole style, the named variants
 * pass it their values and may overwrite looks afterwards, and styleSheet() writes the result as
 * rules. Widgets are handled apart from this: applyButtonStyle() only tags a button with a style
 * name and has it styled again.
 */
#include "button_styles.h"

#include <QAbstractButton>
#include <QStyle>
#include <QtMath>

#include "theme.h"

namespace mirrow::app {
namespace {

// Full-width buttons are 50 px high; card buttons 42.
constexpr int kWideButtonHeight = 50;
constexpr int kCardButtonHeight = 42;
constexpr qreal kOutlineWidth = 1.7;

QString borderRule(const BorderSide &side)
{
    // Style sheets draw whole pixels: a 1.7 px line is drawn 2 px wide.
    return QStringLiteral("%1px solid %2").arg(qCeil(side.width)).arg(cssColour(side.colour));
}

QString lookRules(const ButtonLook &look)
{
    return QStringLiteral("background-color: %1; color: %2; border: %3;")
        .arg(cssColour(look.fill), cssColour(look.label), borderRule(look.border));
}

}  // namespace

QString ButtonStyle::styleSheet(const QString &selector, int labelPixelSize) const
{
    const int radius = shape.radiusFor(minimumHeight);
    // A style sheet's min-height covers the content alone, so padding and both idle borders come
    // off the wanted outer height: a card button gets 42 - 5 - 5 - 2 * 1 = 30. The qMax keeps a
    // large padding from making it negative.
    QString base = QStringLiteral("%1 { %2 border-radius: %3px; min-height: %4px; padding: %5px %6px %7px %8px;"
                                  " font-size: %9px; font-weight: 700; }\n")
                       .arg(selector, lookRules(idle))
                       .arg(radius)
                       .arg(qMax(0, minimumHeight - padding.top() - padding.bottom() - 2 * qCeil(idle.border.width)))
                       .arg(padding.top())
                       .arg(padding.right())
                       .arg(padding.bottom())
                       .arg(padding.left())
                       .arg(labelPixelSize);
    // Widths of 0 and -1 write no rule. This must run before the state rules are appended, since
    // it looks for the last closing brace in the text.
    if (minimumWidth > 0)
        base.insert(base.lastIndexOf(QLatin1Char('}')), QStringLiteral("min-width: %1px; ").arg(minimumWidth));
    // The state rules carry colours and border only; radius, size, padding and font still come
    // from the base rule.
    base += QStringLiteral("%1:focus { %2 }\n").arg(selector, lookRules(focused));
    base += QStringLiteral("%1:disabled { %2 }\n").arg(selector, lookRules(disabled));
    return base;
}

ButtonStyle buildButtonStyle(const Skin &skin, const QColor &fill, const QColor &label, const BorderSide &side,
                             int minimumWidth, int minimumHeight, const ButtonShape &shape, const QMargins &padding)
{
    ButtonStyle style;
    // `side` goes into the focused look alone; a caller that wants it at rest has to set
    // idle.border afterwards.
    style.idle = {fill, label, {skin.values().buttonIdleBorder, 1.0}};
    style.focused = {Qt::white, Qt::black, side};
    style.disabled = {fill, label, {kMaterialGrey, 1.0}};
    style.minimumWidth = minimumWidth;
    style.minimumHeight = minimumHeight;
    style.shape = shape;
    style.padding = padding;
    return style;
}

ButtonStyle outlinedButtonStyle(const Skin &skin, int minimumWidth, int minimumHeight, const ButtonShape &shape,
                                const QMargins &padding, const QColor &fill)
{
    const QColor line = skin.outlineLineColour();
    // An omitted `fill` is an invalid QColor, which makes the button solid in the line colour.
    return buildButtonStyle(skin, fill.isValid() ? fill : line, skin.outlineLabelColour(), {line, kOutlineWidth},
                            minimumWidth, minimumHeight, shape, padding);
}

ButtonStyle wideButtonStyle(const Skin &skin)
{
    return outlinedButtonStyle(skin, -1, kWideButtonHeight, skin.buttonShape(), QMargins(16, 0, 16, 0));
}

ButtonStyle accentButtonStyle(const Skin &skin)
{
    ButtonStyle style = wideButtonStyle(skin);
    // A quiet second action under the main one: the warning colour on the dialog, no fill of its own.
    const BorderSide none{Qt::transparent, 1.0};
    // The border is transparent but still 1 px wide, so the label does not shift between states
    // and the height sum in styleSheet() holds.
    style.idle = {Qt::transparent, skin.values().warningLabel, none};
    style.focused = {Qt::white, skin.values().warningLabel, none};
    style.disabled = {Qt::transparent, skin.values().warningLabel, none};
    return style;
}

ButtonStyle compactButtonStyle(const Skin &skin)
{
    const SkinValues &v = skin.values();
    const BorderSide side = v.compactBorder ? BorderSide{skinBorderColour(), 1.0} : BorderSide{Qt::transparent, 1.0};
    ButtonStyle style = buildButtonStyle(skin, v.accent, v.compactLabel, side, 0, kWideButtonHeight, skin.buttonShape(),
                                         QMargins(16, 0, 16, 0));
    // Replaces the skin's idle border, so the button has the same edge at rest and in focus; the
    // disabled look keeps its grey one.
    style.idle.border = side;
    return style;
}

ButtonStyle cardButtonStyle(const Skin &skin)
{
    const SkinValues &v = skin.values();
    const BorderSide side = v.cardButtonBorder ? BorderSide{skinBorderColour(), 1.0} : BorderSide{Qt::transparent, 1.0};
    const int inset = v.cardButtonHorizontalInset;
    ButtonStyle style = buildButtonStyle(skin, v.accent, v.cardButtonLabel, side, 0, kCardButtonHeight,
                                         skin.buttonShape(), QMargins(inset, 5, inset, 5));
    style.idle.border = side;
    return style;
}

void applyButtonStyle(QAbstractButton *button, ButtonStyleName name)
{
    // Indexed by the enum's value, so the order must match ButtonStyleName: Card is 3 and gives
    // "card". A new enumerator needs its name at the same position.
    static constexpr const char *kNames[] = {"wide", "accent", "compact", "card", "outlined"};
    button->setProperty(kButtonStyleProperty, QString::fromLatin1(kNames[int(name)]));
    button->setCursor(Qt::PointingHandCursor);
    // The focused look (white fill, black label) marks where the keyboard is; a click does not move the
    // keyboard there, so a pressed button keeps its own look instead of the focused one.
    button->setFocusPolicy(Qt::TabFocus);
    // Qt does not match property selectors again when a dynamic property changes, so the button is
    // polished anew to pick up the rules for its new name.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

}  // namespace mirrow::app
