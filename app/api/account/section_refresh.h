/*
 * Runs one refresh of a named section of the user model, skipping it when the client says nothing
 * is due. The model may be destroyed while the fetch is suspended, so it is watched through a
 * pointer, while the shared client is held until the end.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <chrono>
#include <exception>
#include <optional>

#include "api/api_client.h"
#include "api/session/user_model.h"

namespace mirrow::app {

// A section refresh: in-flight mark around `fetch`, which installs its result; failures to the error path.
template <typename Fetch>
QCoro::Task<> refreshSection(UserModel &model, QString section, std::optional<std::chrono::milliseconds> maxAge,
                             bool markFetched, Fetch fetch)
{
    std::shared_ptr<ApiClient> api = model.services().api;
    NeedsRefreshOptions ask;
    ask.useServerMark = false;
    ask.maxAge = maxAge;
    if (!api || !api->needsRefresh(section, ask))
        co_return;
    QPointer<UserModel> self(&model);
    api->marks().setInFlight(section, true);
    std::exception_ptr failure;
    try {
        co_await fetch(*api, self);
        if (self && markFetched)
            api->markFetched(section);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared after success and failure alike, and before the model check, so a vanished model
    // can't leave the section marked.
    api->marks().setInFlight(section, false);
    if (!self)
        co_return;
    if (failure) {
        self->handleUserModelError(failure);
        co_return;
    }
    self->notifyListeners();
}

}  // namespace mirrow::app
