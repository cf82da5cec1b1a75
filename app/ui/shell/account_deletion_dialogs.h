#pragma once

class QLineEdit;
class QWidget;

namespace mirrow::app {

class AccountDeletionUi;

// The account deletion in the kit's look: its typed confirmation is a ConfirmDialog (the word to type, a red
// confirm button only while it matches, a cancel button) and the deletion runs under the loading overlay.
// The composition root hands it to the root view's session.
AccountDeletionUi &kitDeletionUi();

// The confirmation's field inside a shown dialog (tests and the keyboard's done action).
QLineEdit *deletionConfirmationField(const QWidget *dialog);

}  // namespace mirrow::app
