#pragma once

class QLineEdit;
class QWidget;

namespace mirrow::app {

// Makes account deletion use the kit: its typed confirmation is a ConfirmDialog (the word to type, a red
// confirm button only while it matches, a cancel button) and the deletion runs under the loading overlay.
void installKitDeletionUi();

// The confirmation's field inside a shown dialog (tests and the keyboard's done action).
QLineEdit *deletionConfirmationField(const QWidget *dialog);

}  // namespace mirrow::app
