#pragma once

class QWidget;

namespace mirrow::app {

// For pages that need an account: once the events queued now are handled, the account-required dialog
// stands in for `page`: the sign-in or sign-up page chosen replaces it, and closing the dialog without a
// choice closes it too. While one such dialog shows, another ask does nothing.
void askGuestToSignIn(QWidget *page);

}  // namespace mirrow::app
