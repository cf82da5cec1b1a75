#pragma once

#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The one place uncaught asynchronous errors of the whole run end up. The bootstrap installs the handler.
class GuardedScope {
public:
    using Handler = std::function<void(std::exception_ptr)>;
    static void setHandler(Handler handler);
    static void report(std::exception_ptr error);
};

// Starts a task that nobody awaits; an error escaping it goes to the guarded scope instead of being lost.
void detach(QCoro::Task<> task);
// How many detached tasks of this thread have not ended yet: a background job's thread waits for them
// before it ends, so that its services end with it.
int detachedTasksRunning();

}  // namespace mirrow::app
