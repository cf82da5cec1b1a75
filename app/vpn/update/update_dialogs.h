#pragma once

#include <QString>
#include <QVariant>

#include "async/async_result.h"

namespace mirrow::app {

// The update's own dialogs, drawn by the UI layer; the composition root hands them to the update check.
class UpdateDialogs {
public:
    virtual ~UpdateDialogs() = default;
    // Shows the download dialog over the screen that is up, which downloads and installs from `address`;
    // completes when it closes. Beside it closes it only when not forced. None while no screen is up.
    virtual AsyncResult<QVariant> showDownloadDialog(const QString &title, const QString &address, bool forced) = 0;
};

}  // namespace mirrow::app
