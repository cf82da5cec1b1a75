#pragma once

#include <chrono>

#include <qcoro/qcorotask.h>

class QWidget;

namespace mirrow::app {

// A dismissed account-required dialog closes the page it stood in for no sooner than this after it was
// asked for, so the page does not vanish in the same instant the dialog does.
inline constexpr std::chrono::milliseconds kGuestPageCloseDelay{350};

// For pages that need an account: once the events queued now are handled, the account-required dialog
// stands in for `page` (showAccountRequiredInPlace).
void askGuestToSignIn(QWidget *page);

// The account-required dialog in place of `page`: the sign-in or sign-up page chosen replaces it, and
// closing the dialog without a choice closes it too. One such dialog at a time: a call while one is open
// returns at once. When the page went away meanwhile, a choice opens its route from the root navigator.
QCoro::Task<> showAccountRequiredInPlace(QWidget *page);

}  // namespace mirrow::app
