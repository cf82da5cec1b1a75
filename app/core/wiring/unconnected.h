#pragma once

#include <QString>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/logs/app_log.h"

namespace mirrow::app {

template <typename T>
struct IsTask : std::false_type {};
template <typename T>
struct IsTask<QCoro::Task<T>> : std::true_type {
    using Value = T;
};

template <typename T>
QCoro::Task<T> completedTask()
{
    if constexpr (std::is_void_v<T>)
        co_return;
    else
        co_return T{};
}

// The entry of a hook that nobody connected: each run says so in the log, then does nothing (a task
// completes at once, a value is its type's empty one). The whole-start check finds it by its type.
template <typename Signature>
struct Unconnected;

template <typename R, typename... Args>
struct Unconnected<R(Args...)> {
    const char *name;
    R operator()(Args...) const
    {
        debugLog(QStringLiteral("Not connected: ") + QString::fromLatin1(name));
        if constexpr (IsTask<R>::value)
            return completedTask<typename IsTask<R>::Value>();
        else if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

// Whether an entry holds something other than the unconnected default.
template <typename Signature>
bool isConnected(const std::function<Signature> &entry)
{
    return entry && entry.template target<Unconnected<Signature>>() == nullptr;
}

// Puts the unconnected default in `entry`.
template <typename Signature>
void leaveUnconnected(std::function<Signature> &entry, const char *name)
{
    entry = Unconnected<Signature>{name};
}

// One entry of a hooks table: its table's and its own name, and whether it is connected.
struct HookEntry {
    QString name;
    bool connected = false;
};

template <typename Signature>
HookEntry hookEntry(const char *table, const char *name, const std::function<Signature> &entry)
{
    return HookEntry{QString::fromLatin1(table) + QLatin1Char('.') + QString::fromLatin1(name), isConnected(entry)};
}

}  // namespace mirrow::app
