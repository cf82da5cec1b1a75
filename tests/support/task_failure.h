#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "api/session/user_model.h"
#include "support/run_task.h"

namespace mirrow::test {

// The message of what a task raised; "<none>" when it raised nothing with a text, "<no failure>" when it
// did not raise.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return app::errorMessageOf(std::current_exception()).value_or(QStringLiteral("<none>"));
    }
    return QStringLiteral("<no failure>");
}

}  // namespace mirrow::test
