#pragma once

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// Connects the page frame's host buttons to the host reacquisition, and the identity switch's last steps to
// the skins and the navigation.
void installShellWiring();

// The identity switch's last steps: home with the navigation stack emptied, then the confirmation once the
// root page is back.
QCoro::Task<> returnHomeAndConfirmSwitch();

// A new app id's skin: pages built from now on wear it, and the root view's palette and style sheet at once.
void recreateSkinAndTheme();

}  // namespace mirrow::app
