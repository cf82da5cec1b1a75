#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <utility>

#include "core/helpers/report_to.h"

namespace mirrow::app {

// What an account action reports: `onDone` once when its request has ended, then `onSuccess` with the
// action's result or `onError`.
template <typename Result>
struct ActionCallbacks {
    std::function<void()> onDone;
    std::function<void(const Result &)> onSuccess;
    std::function<void(std::exception_ptr)> onError;
};

}  // namespace mirrow::app
