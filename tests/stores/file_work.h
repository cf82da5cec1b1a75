#pragma once

#include <chrono>

#include "../support/run_task.h"

namespace mirrow::test {

// The file work finishes on a worker thread; a slow disk gets more time than the default.
template <typename T>
T awaitFileWork(QCoro::Task<T> task)
{
    return runTask(std::move(task), std::chrono::seconds(20));
}

inline void awaitFileWork(QCoro::Task<> task) { runTask(std::move(task), std::chrono::seconds(20)); }

}  // namespace mirrow::test
