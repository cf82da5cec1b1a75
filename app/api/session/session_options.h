#pragma once

#include <QString>
#include <QVariant>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include "user.h"

namespace mirrow::app {

using DoneCallback = std::function<void()>;
using ErrorCallback = std::function<void(std::exception_ptr)>;

// What a status refresh sends; its answer is the value of its task.
struct RefreshUserOptions {
    // The token sent; the session's by default.
    std::optional<QString> token;
    // Asks for the device list.
    bool devices = false;
    // Sent by the connection attempt.
    bool used = false;
    // The chosen node's name and type joined by "|".
    std::optional<QString> node;
    std::optional<std::chrono::milliseconds> timeout;
    // Runs only when the last status refresh is older than this and none is in flight.
    std::optional<std::chrono::milliseconds> maxAge;
    // Marks the account as new and never-purchased before the answer is installed (sign-up).
    bool markNew = false;
    // Whether an error may end the session.
    bool checkSession = true;
};

struct SignOutOptions {
    // Called after the local clean-up (and once the tunnel is down).
    DoneCallback onDone;
    // Leaves the device's token on the service (it has dropped it already).
    bool keepServerToken = false;
    // The user asked for it: the login page's remembered password goes too (the account name stays).
    bool byUser = false;
};

struct DeleteDeviceTokenOptions {
    QString tid;
    std::optional<QString> token;
    // Whether the status the service answers replaces the signed-in session; off for the deletion a
    // sign-out leaves behind, which may run after somebody else signed in.
    bool applyReturnedSession = true;
};

struct UserModelErrorOptions {
    bool notify = true;
    ErrorCallback onError;
    DoneCallback onDone;
    bool checkSession = true;
};

}  // namespace mirrow::app
