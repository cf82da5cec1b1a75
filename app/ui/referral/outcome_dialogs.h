#pragma once

#include <QString>
#include <QVariant>

#include "async/async_result.h"
#include "referral_values.h"

class QWidget;

namespace mirrow::app {

// The outcome dialogs of the points pages: a warning (the info mark, yellow title), an error (the skin's
// failure picture, red title) or a success (a check circle in the skin's accent). `title` and `message`
// are shown as given; an empty `buttonLabel` keeps the default button. True when its button closed it.
struct OutcomeDialog {
    OutcomeKind kind = OutcomeKind::Error;
    QString title;
    QString message;
    QString buttonLabel;
    bool showCloseIcon = false;
};
AsyncResult<QVariant> showOutcomeDialog(QWidget *context, const OutcomeDialog &dialog);

// The title colours of warnings and errors.
inline constexpr QRgb kWarningTitleRgb = 0xFFFBC02D;
inline constexpr QRgb kErrorTitleRgb = 0xFFF44336;

}  // namespace mirrow::app
