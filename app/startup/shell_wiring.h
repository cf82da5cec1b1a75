#pragma once

#include <qcoro/qcorotask.h>

#include "ui/shell/shell_dependencies.h"

namespace mirrow::app {

// The shell of the root view: the page frame's host buttons run the host reacquisition, the pages' tours
// show over the root navigator's page, and the split rules' logos come from the service's web-logo lookup.
ShellDependencies uiShellDependencies();

// The identity switch's last steps: home with the navigation stack emptied, then the confirmation once the
// root page is back.
QCoro::Task<> returnHomeAndConfirmSwitch();

// A new app id's skin: pages built from now on wear it, and the root view's palette and style sheet at once.
void recreateSkinAndTheme();

}  // namespace mirrow::app
