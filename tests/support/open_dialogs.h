#pragma once

#include <QList>
#include <QWidget>

#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_layer.h"

namespace mirrow::test {

// The app dialogs shown in `window` now, oldest first (a closed one lingers until deleted).
inline QList<app::AppDialog *> openDialogs(QWidget *window)
{
    QList<app::AppDialog *> open;
    for (app::AppDialog *dialog : window->findChildren<app::AppDialog *>())
        if (app::isInOpenDialogLayer(dialog))
            open.append(dialog);
    return open;
}

}  // namespace mirrow::test
