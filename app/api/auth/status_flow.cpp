#include "status_flow.h"

#include <QPointer>
#include <qcoro/qcorotimer.h>

#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"

namespace mirrow::app {
namespace {

const QString kStatusSection = QStringLiteral("user_status");
// How often the mark is looked at while another status request runs.
constexpr auto kStatusPollInterval = std::chrono::milliseconds(50);

bool statusIdle(const ApiClient &client)
{
    NeedsRefreshOptions ask;
    ask.useServerMark = false;
    return client.needsRefresh(kStatusSection, ask);
}

}  // namespace

QCoro::Task<bool> claimUserStatus(ApiClient &client, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!statusIdle(client)) {
        if (std::chrono::steady_clock::now() >= deadline)
            co_return false;
        co_await QCoro::sleepFor(kStatusPollInterval);
    }
    client.marks().setInFlight(kStatusSection, true);
    co_return true;
}

QCoro::Task<> runStatusFlow(UserModel &model, StatusFlowRequest request, RefreshUserOptions refresh,
                            std::chrono::milliseconds waitLimit)
{
    QPointer<UserModel> self(&model);
    std::shared_ptr<ApiClient> api = model.services().api;
    UserModelErrorOptions handling;
    handling.onError = refresh.onError;
    handling.onDone = refresh.onDone;

    if (!api) {
        model.handleUserModelError(std::make_exception_ptr(std::runtime_error("the API client is not available")),
                                   std::move(handling));
        co_return;
    }
    if (!co_await claimUserStatus(*api, waitLimit)) {
        // Never a silent drop: the caller's busy state ends with a text that says why.
        if (self)
            self->handleUserModelError(std::make_exception_ptr(MessageException(translate(QStringLiteral("request_in_progress")))),
                                       std::move(handling));
        co_return;
    }

    std::exception_ptr failure;
    std::optional<QString> token;
    try {
        token = co_await request(*api);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || !self) {
        api->marks().setInFlight(kStatusSection, false);
        if (self)
            self->handleUserModelError(failure, std::move(handling));
        co_return;
    }
    if (token)
        refresh.token = *token;
    co_await self->refreshUser(std::move(refresh));
}

std::function<void(const QVariant &)> installedUserCallback(std::function<void(const User &)> onSuccess)
{
    if (!onSuccess)
        return {};
    return [onSuccess = std::move(onSuccess)](const QVariant &value) { onSuccess(value.value<User>()); };
}

}  // namespace mirrow::app
