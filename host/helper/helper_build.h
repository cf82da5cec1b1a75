#pragma once

#include <QString>

namespace mirrow::host {

// Compares two texts the way version numbers read: runs of digits compare by their value, every other
// character by its code. Negative, zero or positive like strcmp.
int compareNumeric(const QString &left, const QString &right);

// True when the installed helper's build is older than the one this host expects. Builds with a different
// number of "."-separated parts are padded with "0" parts first, so "1.2.0" equals "1.2".
bool isInstalledBuildOlder(const QString &installed, const QString &expected);

}  // namespace mirrow::host
