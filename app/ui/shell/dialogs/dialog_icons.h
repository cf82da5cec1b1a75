#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <optional>

class QWidget;

namespace mirrow::app {

// The standard warning-level dialog icon: the info mark, 60 px, yellow.
QWidget *infoIcon(QWidget *parent = nullptr);
// A 60 x 60 circle with a 3 px red border holding a red close glyph.
QWidget *failureBadgeIcon(QWidget *parent = nullptr);
// The themed failure picture tinted red, or the failure badge when the picture is missing.
QWidget *errorBadge(QWidget *parent = nullptr);

// A themed picture as a dialog icon: the asset at `size`, fitted inside, tinted when a colour is given;
// without an asset the fallback (or an empty box when there is none). A missing picture never fails.
QWidget *assetImageOrFallback(const std::optional<QString> &assetPath, const QColor &tint = {},
                              const QSize &size = QSize(60, 60), QWidget *fallback = nullptr, QWidget *parent = nullptr);

// Material red, the colour of failure marks.
inline const QColor kFailureRed = QColor::fromRgba(0xFFF44336);

}  // namespace mirrow::app
