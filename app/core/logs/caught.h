#pragma once

#include <QString>

namespace mirrow::app {

// What a catch-all does with an error it does not pass on: one line in the production log that names what was
// being done and the error's text. Call it only inside a catch block; it never raises.
void logCaught(const QString &doing) noexcept;

// The line logCaught writes for `doing` and the error being handled.
QString caughtLine(const QString &doing);

}  // namespace mirrow::app
