#pragma once

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// Registers the preferences store with the locator, or on a second run in this context reloads it.
QCoro::Task<> registerPreferences();

}  // namespace mirrow::app
