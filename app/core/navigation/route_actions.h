#pragma once

#include <QString>

class QWidget;

namespace mirrow::app {

// Runs one of the route actions ("logout", "repairNetwork", "notice", "toursReset", "backupDomain",
// "deleteAccount") on a mounted context, through the navigation of its view tree (none runs nothing); dialogs
// are shown and their outcome handled without waiting.
void runRouteAction(const QString &name, QWidget *context, bool replaceTop);

}  // namespace mirrow::app
