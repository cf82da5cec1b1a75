#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/session/session_options.h"

namespace mirrow::app {

class ApiClient;
class SessionLifecycle;

// How long an account action that installs a session waits for a user-status request already in flight:
// past the longest such request (the default request time-out) with room to spare.
constexpr auto kStatusWaitLimit = std::chrono::milliseconds(40'000);

// Takes the "user_status" mark of the client, waiting (without blocking) while another status request
// holds it. False when it is still held after `limit`.
QCoro::Task<bool> claimUserStatus(ApiClient &client, std::chrono::milliseconds limit = kStatusWaitLimit);

// An account request that ends in a session: it answers the token to fetch the status with (none: the
// session's own).
using StatusFlowRequest = std::function<QCoro::Task<std::optional<QString>>(ApiClient &client)>;

// Runs `request` under the "user_status" mark, then the status refresh with `refresh` (and the token the
// request answered), which installs the session, clears the mark and answers the installed user (none when
// the session it asked for went meanwhile). A request that fails clears the mark, goes through the lifecycle's
// error path with a notification and is thrown as the flows throw; so does a status request that stays in
// flight past the wait limit, with the busy text.
// Without a client (`api` none) it fails through the error path at once.
QCoro::Task<std::optional<User>> runStatusFlow(SessionLifecycle &lifecycle, std::shared_ptr<ApiClient> api,
                                               StatusFlowRequest request, RefreshUserOptions refresh,
                                               std::chrono::milliseconds waitLimit = kStatusWaitLimit);

}  // namespace mirrow::app
