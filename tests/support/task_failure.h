#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "api/session/flow_failure.h"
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

// What a session operation answered: "success", "error: <message>" or "dropped" (FlowDropped), once.
struct FlowLog {
    QStringList events;
    std::optional<app::User> user;

    // Awaits `flow` and records its answer; `keep` receives a value answered.
    template <typename T, typename Keep = std::nullptr_t>
    QCoro::Task<> record(QCoro::Task<T> flow, Keep keep = nullptr)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(flow);
            } else {
                T value = co_await std::move(flow);
                if constexpr (std::is_same_v<T, app::User>)
                    user = value;
                else if constexpr (std::is_same_v<T, std::optional<app::User>>)
                    user = value;
                if constexpr (!std::is_same_v<Keep, std::nullptr_t>)
                    keep(value);
            }
            events.append("success");
        } catch (const app::FlowDropped &) {
            events.append("dropped");
        } catch (...) {
            events.append("error: " + app::errorMessageOf(std::current_exception()).value_or("<none>"));
        }
    }
    bool finished() const { return !events.isEmpty(); }
};

}  // namespace mirrow::test
