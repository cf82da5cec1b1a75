#pragma once

#include <QString>
#include <exception>
#include <utility>

#include "core/logs/app_log.h"
#include "core/logs/caught.h"

namespace mirrow::app {

// A caller's callback must not break the operation that reports to it: what it raises is logged and dropped.
template <typename Callback, typename... Args>
void reportTo(const Callback &callback, Args &&...args)
{
    if (!callback)
        return;
    try {
        callback(std::forward<Args>(args)...);
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("callback failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        logCaught(QStringLiteral("Calling a caller's callback"));
    }
}

}  // namespace mirrow::app
