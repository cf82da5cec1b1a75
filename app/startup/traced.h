#pragma once

#include <qcoro/qcorotask.h>

#include "core/app_error.h"
#include "core/source_location.h"

namespace mirrow::app {

// Awaits a step and, when it fails, adds the caller's location to the error's trace.
template <typename T>
QCoro::Task<T> traced(QCoro::Task<T> task, SourceLocation where = SourceLocation::current())
{
    std::exception_ptr failure;
    try {
        co_return co_await std::move(task);
    } catch (...) {
        failure = withFrame(std::current_exception(), where);
    }
    std::rethrow_exception(failure);
}

inline QCoro::Task<> traced(QCoro::Task<> task, SourceLocation where = SourceLocation::current())
{
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = withFrame(std::current_exception(), where);
    }
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace mirrow::app
