#pragma once

#include <QString>
#include <QVariant>
#include <memory>

#include "async/async_result.h"

namespace mirrow::app {

// The update's own dialogs, drawn by the UI layer, which registers itself at start-up.
class UpdateDialogs {
public:
    virtual ~UpdateDialogs() = default;
    // Shows the download dialog over the screen that is up, which downloads and installs from `address`;
    // completes when it closes. Beside it closes it only when not forced. None while no screen is up.
    virtual AsyncResult<QVariant> showDownloadDialog(const QString &title, const QString &address, bool forced) = 0;
};

// None until the UI registers its dialogs.
std::shared_ptr<UpdateDialogs> updateDialogs();
void setUpdateDialogs(std::shared_ptr<UpdateDialogs> dialogs);

}  // namespace mirrow::app
