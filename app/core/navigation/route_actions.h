#pragma once

#include <QString>

class QWidget;

namespace mirrow::app {

class Navigation;

// Runs one of the route actions ("logout", "repairNetwork", "notice", "toursReset", "backupDomain",
// "deleteAccount") on a mounted context, through `navigation`, the one of its view tree (none runs nothing);
// dialogs are shown and their outcome handled without waiting.
void runRouteAction(const Navigation *navigation, const QString &name, QWidget *context, bool replaceTop);

}  // namespace mirrow::app
