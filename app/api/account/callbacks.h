#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <utility>

#include "core/logs/app_log.h"

namespace mirrow::app {

// What an account action reports: `onDone` once when its request has ended, then `onSuccess` with the
// action's result or `onError`.
template <typename Result>
struct ActionCallbacks {
    std::function<void()> onDone;
    std::function<void(const Result &)> onSuccess;
    std::function<void(std::exception_ptr)> onError;
};

// A caller's callback must not break the operation that reports to it: what it raises is logged and dropped.
template <typename Callback, typename... Args>
void reportTo(const Callback &callback, Args &&...args)
{
    if (!callback)
        return;
    try {
        callback(std::forward<Args>(args)...);
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("account callback failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        debugLog(QStringLiteral("account callback failed"));
    }
}

}  // namespace mirrow::app
