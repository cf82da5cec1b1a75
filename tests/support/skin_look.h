#pragma once

// What a user sees of the kit's look on any widget: the skin's typeface, and the focus frame the style
// would draw on it.
#include <QStyleOption>
#include <QWidget>
#include <string>

#include "ui/shell/skin/theme.h"

namespace mirrow::test {

// The families a widget's text is drawn in, resolved as the widget has them (its own font, a style sheet's
// font rule, or what it inherits), against the skin's.
inline std::string fontFamiliesOf(const QWidget *widget) { return widget->font().families().join(", ").toStdString(); }
inline std::string skinFontFamilies() { return app::textFont(14).families().join(", ").toStdString(); }

// Whether the style draws a focus frame on `widget` now: it has the focus and the window has seen keyboard
// use, the two states a style needs for the frame.
inline bool showsFocusFrame(const QWidget *widget)
{
    QStyleOption option;
    option.initFrom(widget);
    return (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
}

}  // namespace mirrow::test
