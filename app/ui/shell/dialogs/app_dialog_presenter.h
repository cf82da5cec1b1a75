#pragma once

namespace mirrow::app {

class DialogPresenter;

// The kit's dialogs behind the dialog requests of the app's core (AppDialog for the standard kind,
// ConfirmDialog for confirmations); the composition root hands it to navigation. Lives as long as the process.
DialogPresenter &kitDialogPresenter();

}  // namespace mirrow::app
