#pragma once

namespace mirrow::app {

// Puts the kit's dialogs behind the dialog requests of the app's core (AppDialog for the standard kind,
// ConfirmDialog for confirmations). The root view does it once.
void installAppDialogPresenter();

}  // namespace mirrow::app
