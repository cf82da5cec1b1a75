#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QString>

#include "ui/shell/skin/skin.h"

class QFrame;
class QLayout;
class QProgressBar;
class QTabBar;
class QLabel;
class QLineEdit;
class QWidget;

namespace mirrow::app {

// Removes every item of `layout`, deleting its widgets and clearing the layouts inside it. With `later`
// the widgets are hidden and deleted once control returns to the event loop: a tapped control may be
// among them, still inside its own click.
void clearLayout(QLayout *layout, bool later = false);
// Whether a control got the focus from the keyboard (Tab, Shift+Tab, a shortcut): only then does the kit
// mark the focus on it. A click, a page that opens or a window that comes up marks nothing.
bool isKeyboardFocusReason(Qt::FocusReason reason);
// Gives `widget` the style sheet of its own `sheet` unless that is the one it has: Qt styles the widget again
// at every setStyleSheet, the same sheet too, and views that set their colours at each refresh would restyle
// their labels for nothing.
void setOwnStyleSheet(QWidget *widget, const QString &sheet);

// Grey at 40 %: dividers.
inline const QColor kDividerColour = QColor(0x9E, 0x9E, 0x9E, 102);
// White at 60 %: quiet text on dark pages.
inline const QColor kFaintWhite = QColor(255, 255, 255, 153);
inline constexpr int kCornerRadius8 = 8;
inline const QMargins kButtonInsets8{8, 8, 8, 8};

// A text field of the app: white (grey when read-only) with a 1 px black outline of radius 4, its hint,
// an optional view at its end (a clear button) and an optional error text under it in the skin's error
// colour. Returns the field's column; the field becomes part of it.
QWidget *textFieldDecoration(const Skin &skin, QLineEdit *field, const QString &hint, const QString &errorText = {},
                             bool readOnly = false, QWidget *suffix = nullptr);

// A label of plain text: whatever `text` holds (a name or title from the service, a user's entry) shows as
// written and is never read as markup, which would let it load files. Every text label of the app starts
// here; deliberate HTML goes through HtmlContentView.
QLabel *plainLabel(const QString &text = {}, QWidget *parent = nullptr);
QLabel *plainLabel(QWidget *parent);

// A bold 18 px label in the skin's accent.
QLabel *headingLabel(const QString &text, QWidget *parent = nullptr);

// A 1 px divider with 16 px indents on both ends.
QWidget *insetDivider(QWidget *parent = nullptr);

// The children in a start-aligned column with 16 px insets.
QWidget *paddedColumn(const QList<QWidget *> &children, QWidget *parent = nullptr);

// A page's tab bar: the labels bold across the whole width, the current one in the accent and underlined.
QTabBar *pageTabBar(const Skin &skin, const QStringList &labels, QWidget *parent = nullptr);

// A 3 px indeterminate progress line, for a list that is being fetched.
QProgressBar *thinProgressBar(QWidget *parent = nullptr);

// The view of a picture that cannot be loaded: an empty 0 x 0 box.
QWidget *emptyImageErrorView(QWidget *parent = nullptr);

}  // namespace mirrow::app
