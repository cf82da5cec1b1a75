#pragma once

#include <QString>

class QLineEdit;
class QToolButton;
class QWidget;

namespace mirrow::app {

// Makes everything typed or pasted into `field` lower case, keeping the caret and the selection. It acts
// first among the field's textEdited listeners, so those connected later read the lower-cased text from the
// field itself.
void lowerCaseAsTyped(QLineEdit *field);

// The user-name entry of the sign-up pages: one line, lower case as typed (see lowerCaseAsTyped), with a
// copy button at its end that puts the text on the clipboard. The line edit is named "username_field".
struct UsernameField {
    // The field's column, to put into a layout.
    QWidget *view = nullptr;
    QLineEdit *edit = nullptr;
    QToolButton *copy = nullptr;
};
UsernameField buildUsernameField(const QString &hint, bool readOnly = false);

}  // namespace mirrow::app
