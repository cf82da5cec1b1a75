#pragma once

#include <chrono>
#include <stdexcept>

#include <QTimer>
#include <qcoro/qcorotask.h>

#include "async_result.h"

namespace mirrow {

// Raised when an awaited operation did not finish within its limit. The operation itself goes on running.
class TimeoutError : public std::runtime_error {
public:
    TimeoutError() : std::runtime_error("TimeoutException: the operation timed out") {}
};

namespace detail {
template <typename T>
QCoro::Task<> forwardInto(QCoro::Task<T> task, AsyncResult<T> result)
{
    try {
        result.resolve(co_await std::move(task));
    } catch (...) {
        result.fail(std::current_exception());
    }
}

inline QCoro::Task<> forwardVoidInto(QCoro::Task<> task, AsyncEvent done)
{
    try {
        co_await std::move(task);
        done.set();
    } catch (...) {
        done.fail(std::current_exception());
    }
}
}  // namespace detail

// Awaits a task for at most `limit`; raises TimeoutError when the limit passes first.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    AsyncResult<T> result;
    QTimer::singleShot(limit, [result]() mutable { result.fail(std::make_exception_ptr(TimeoutError())); });
    detail::forwardInto<T>(std::move(task), result);
    co_return co_await result;
}

inline QCoro::Task<> withTimeout(QCoro::Task<> task, std::chrono::milliseconds limit)
{
    AsyncEvent done;
    QTimer::singleShot(limit, [done]() mutable { done.fail(std::make_exception_ptr(TimeoutError())); });
    detail::forwardVoidInto(std::move(task), done);
    co_await done;
}

}  // namespace mirrow
