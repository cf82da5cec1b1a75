#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <optional>

#include "async/async_result.h"

class QWidget;

namespace mirrow::app {

// The colours of the home screen's dialog titles.
inline const QColor kHomeErrorRed = QColor::fromRgba(0xFFF44336);
inline const QColor kHomeWarningYellow = QColor::fromRgba(0xFFFBC02D);

// The error icon of the home screen's failure dialogs: the skin's own.
QWidget *skinErrorIcon(QWidget *parent = nullptr);

// A tunnel that did not come up (or not verified): texts by the failure code, "N/A" when there is none.
AsyncResult<QVariant> showConnectionErrorDialog(QWidget *context, const std::optional<QString> &code);
// No node chosen; true opens the node list.
AsyncResult<QVariant> showNoLocationDialog(QWidget *context);
// The plan ran out; true opens the store, "share" the share page. Guests get their own texts first.
AsyncResult<QVariant> showPlanExpiredDialog(QWidget *context, bool signedIn);
// The host refused the VPN access with `code`.
AsyncResult<QVariant> showVpnAccessErrorDialog(QWidget *context, const QString &code);

}  // namespace mirrow::app
