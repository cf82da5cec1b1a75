#include "guest_session.h"

#include <QPointer>

#include "api/api_client.h"
#include "api/endpoints/account_endpoints.h"
#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"

namespace mirrow::app {
namespace {

struct GuestReason {
    const char *reason;
    const char *messageKey;
    bool trialUsed;
};

// The service's reasons for refusing a guest session, and what the user is told.
const GuestReason kGuestReasons[] = {
    {"not connect redis", "guest_mode_off_msg", false},
    {"not found pid", "guest_mode_off_msg", false},
    {"record not found", "guest_mode_off_msg", false},
    {"invalid client ip", "guest_mode_limit_reached", false},
    {"invalid request", "guest_mode_limit_reached", false},
    {"over limit guest", "guest_mode_limit_reached", true},
};

}  // namespace

GuestFailureText guestFailureText(const std::optional<QString> &reason)
{
    if (!reason)
        return {};
    for (const GuestReason &row : kGuestReasons)
        if (*reason == QLatin1String(row.reason))
            return {translate(QString::fromLatin1(row.messageKey)), row.trialUsed};
    return {*reason, false};
}

QCoro::Task<> signInAsGuest(UserModel &model, std::function<void(std::exception_ptr)> onError,
                            std::function<void()> onSuccess)
{
    QPointer<UserModel> self(&model);
    std::shared_ptr<ApiClient> api = model.services().api;
    std::exception_ptr failure;
    User guest;
    try {
        if (!api)
            throw std::runtime_error("no API client");
        guest = co_await fetchGuestSession(*api);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        UserModelErrorOptions options;
        options.notify = false;
        options.onError = std::move(onError);
        self->handleUserModelError(failure, std::move(options));
        co_return;
    }
    self->setSession(guest);
    storeUserSecurely(guest);
    if (onSuccess)
        onSuccess();
    self->notifyListeners();
}

}  // namespace mirrow::app
