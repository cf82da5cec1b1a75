/*
 * Runs tasks that nobody awaits and passes what escapes them to a handler, or to the log when none
 * is set. Handler and count are thread_local, so a thread sees just its own.
 */
#include "guarded_scope.h"

#include <QDebug>
#include <QScopeGuard>

#include "app_error.h"

namespace mirrow::app {
namespace {

GuardedScope::Handler &handlerSlot()
{
    thread_local GuardedScope::Handler handler;
    return handler;
}

int &runningCount()
{
    thread_local int count = 0;
    return count;
}

QCoro::Task<> guarded(QCoro::Task<> task)
{
    ++runningCount();
    // A guard lowers the count even when report() itself throws.
    const auto ended = qScopeGuard([] { --runningCount(); });
    try {
        co_await std::move(task);
    } catch (...) {
        GuardedScope::report(std::current_exception());
    }
}

}  // namespace

void GuardedScope::setHandler(Handler handler) { handlerSlot() = std::move(handler); }

void GuardedScope::report(std::exception_ptr error)
{
    if (auto &handler = handlerSlot()) {
        handler(error);
        return;
    }
    qWarning().noquote() << "Uncaught error:" << errorText(error);
}

// The returned task is dropped; a QCoro task starts at once and runs on without its handle.
void detach(QCoro::Task<> task) { guarded(std::move(task)); }

int detachedTasksRunning() { return runningCount(); }

}  // namespace mirrow::app
