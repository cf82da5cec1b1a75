#pragma once

#include <QColor>
#include <QMargins>
#include <QString>

#include "skin.h"

class QAbstractButton;

namespace mirrow::app {

struct BorderSide {
    QColor colour = Qt::transparent;
    qreal width = 1.0;
};

// How a button looks in one interaction state.
struct ButtonLook {
    QColor fill;
    QColor label;
    BorderSide border;
};

// A button's look in its states, its size and shape: what the style builders return and the theme's style
// sheet is generated from.
struct ButtonStyle {
    ButtonLook idle;
    ButtonLook focused;
    ButtonLook disabled;
    // A width of -1 stretches the button across its row.
    int minimumWidth = 0;
    int minimumHeight = 0;
    ButtonShape shape;
    QMargins padding;

    // The style-sheet rules of this style for `selector`, with its focus and disabled states.
    QString styleSheet(const QString &selector, int labelPixelSize = 20) const;
};

// Light grey of disabled borders, read-only fields and the switch track outline.
inline const QColor kMaterialGrey = QColor::fromRgba(0xFF9E9E9E);

ButtonStyle buildButtonStyle(const Skin &skin, const QColor &fill, const QColor &label, const BorderSide &side,
                             int minimumWidth, int minimumHeight, const ButtonShape &shape,
                             const QMargins &padding = {});
ButtonStyle outlinedButtonStyle(const Skin &skin, int minimumWidth, int minimumHeight, const ButtonShape &shape,
                                const QMargins &padding = {}, const QColor &fill = {});
// Full width, 50 px high, in the skin's button shape.
ButtonStyle wideButtonStyle(const Skin &skin);
// The wide style with the label in the skin's warning colour and no visible border.
ButtonStyle accentButtonStyle(const Skin &skin);
// Minimum 0 x 50 in the skin's shape.
ButtonStyle compactButtonStyle(const Skin &skin);
// Small card button, minimum 0 x 42.
ButtonStyle cardButtonStyle(const Skin &skin);

// The named styles the theme's style sheet carries; a button takes one with applyButtonStyle.
enum class ButtonStyleName { Wide, Accent, Compact, Card, Outlined };
void applyButtonStyle(QAbstractButton *button, ButtonStyleName name);

}  // namespace mirrow::app
