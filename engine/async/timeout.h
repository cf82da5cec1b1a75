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
    // The limit's timer lives as long as the wait: one left running after an early answer would keep the
    // answer until the limit passed, for every call made within it.
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, &limitTimer,
                     [result]() mutable { result.fail(std::make_exception_ptr(TimeoutError())); });
    limitTimer.start(limit);
    detail::forwardInto<T>(std::move(task), result);
    co_return co_await result;
}

inline QCoro::Task<> withTimeout(QCoro::Task<> task, std::chrono::milliseconds limit)
{
    AsyncEvent done;
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, &limitTimer,
                     [done]() mutable { done.fail(std::make_exception_ptr(TimeoutError())); });
    limitTimer.start(limit);
    detail::forwardVoidInto(std::move(task), done);
    co_await done;
}

}  // namespace mirrow
