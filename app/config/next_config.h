#pragma once

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// Takes the interval from the applied configuration, restarts the timer when it changed and stores
// "nextConfig" from the fetch time of "config" for the current language (now when there is none). The
// timer's ticks refresh the configuration at most an interval old, unless the context set its own action.
QCoro::Task<> scheduleNextConfig();

}  // namespace mirrow::app
