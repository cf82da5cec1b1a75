#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include "skin.h"

class QComboBox;
class QWidget;

namespace mirrow::app {

// What the root view applies once for the current skin: the palette, the text font and one style sheet
// with every named style of the kit.
struct ThemeData {
    QPalette palette;
    QFont font;
    QString styleSheet;
};

ThemeData buildThemeData(const Skin &skin);

// Applies the theme of `skin` (default: the current one) to `root` and everything inside it.
void applyTheme(QWidget *root, const Skin &skin = Skin::current());

// When the theme's style sheet reaches the root view. Parsing it and styling every widget through it costs
// about a tenth of the program's start, and the splash's first frame uses none of its rules, so the start
// applies it right after that frame.
enum class StyleSheetTiming { Now, AfterFirstFrame };
// The current skin's palette and font now, its style sheet once the first root view has been painted (a
// root view that is never painted gets it after the first frame's fallback delay).
void applyThemeAfterFirstFrame(QWidget *root);
// The style sheet with every named style of the kit for `skin`.
QString themeStyleSheet(const Skin &skin);

// The text font at a pixel size: the product's typeface where the machine has it, else a free one.
QFont textFont(int pixelSize, bool bold = false);

// A colour as style sheets write it.
QString cssColour(const QColor &colour);
// The green line of the product's outlined controls.
QColor skinBorderColour();

// The property a button's named style is chosen by, and the one other kit widgets are styled by.
inline constexpr const char *kButtonStyleProperty = "mirrowButtonStyle";
inline constexpr const char *kRoleProperty = "mirrowRole";
// Gives a widget one of the kit's roles of the style sheet ("card", "heading", "textField", "fieldError",
// "divider").
void setKitRole(QWidget *widget, const char *role);
// A drop-down field whose text is in the muted black of its list's items (the points pages' pickers) rather
// than the field's black. The rule is the theme's, so the field needs no style sheet of its own.
inline constexpr QRgb kMutedFieldText = 0xDD000000;
void setMutedFieldText(QWidget *field);
// Gives the frame round a drop-down's list a style sheet of its own, with no rules; call it on every drop-down
// the app makes, before it joins a themed tree. Qt's style-sheet style files what it looks up for that frame
// under the frame's address, and drops such entries as a widget is destroyed only for the widgets it styles,
// which the frame is not unless it has a sheet of its own: each drop-down under the theme's sheet (or a sheet
// of its own) left about a kilobyte behind for good, and more each time its page was restyled. The list looks
// as it did.
void giveListFrameASheet(QComboBox *box);

}  // namespace mirrow::app
