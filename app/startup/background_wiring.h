#pragma once

#include <qcoro/qcorotask.h>

#include "background/background_job.h"

namespace mirrow::app {

// One background job in the calling thread, which is the job's own execution context: builds that context's
// configuration refresh (its dependents: the context's notification pass) and runs the task with it and the
// context's own notifications. What the scheduler runs in each job's thread.
QCoro::Task<> runBackgroundJobInThisContext(BackgroundFetchTask task);

}  // namespace mirrow::app
