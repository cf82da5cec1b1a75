#pragma once

#include <qcoro/qcorotask.h>

#include "config_refresh.h"

namespace mirrow::app {

// Takes the interval from the applied configuration, restarts the timer when it changed and stores
// "nextConfig" from the fetch time of "config" for the current language (now when there is none), unless
// that time is less than a minute later than the stored one. The timer's ticks refresh `config` at most an
// interval old, unless the context set its own action.
QCoro::Task<> scheduleNextConfig(ConfigRefresh config);

// Starts the refresh timer at start-up, whatever the first fetch gives: a failed first fetch is tried
// again once the interval (15 minutes until a configuration sets it) has passed. Nothing when the timer
// already runs or in a background context. The ticks refresh `config`.
void startConfigRefreshAtStart(ConfigRefresh config);

}  // namespace mirrow::app
