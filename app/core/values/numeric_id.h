#pragma once

#include <QString>
#include <QtGlobal>

namespace mirrow::app {

// A stable number in [0, |modulus|) from a text (the same text always gives the same number), used to
// turn a notification id that is not a number into one. Raises std::invalid_argument for a modulus of 0.
qint64 numericIdFromText(const QString &text, qint64 modulus);

}  // namespace mirrow::app
