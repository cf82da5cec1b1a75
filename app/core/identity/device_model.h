#pragma once

#include <QString>

namespace mirrow::app {

// The marketing name of an Apple hardware model identifier ("iPhone10,3" gives "iPhone X"); the
// identifier itself when the table does not know it, as for most machines that are not Apple's.
QString deviceModelName(const QString &identifier);

}  // namespace mirrow::app
