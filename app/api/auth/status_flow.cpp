/*
 * Runs an account request and the status refresh after it as one exclusive step, guarded by the
 * client's in-flight mark. The mark is claimed first, held across the request, then either cleared
 * here on failure or left for the refresh to clear.
 */
#include "status_flow.h"

#include <QPointer>
#include <qcoro/qcorotimer.h>

#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/session/flow_failure.h"
#include "api/session/session_lifecycle.h"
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

// The time is checked before each sleep, so a limit of zero still claims an idle mark but gives up
// at once on a busy one.
QCoro::Task<bool> claimUserStatus(ApiClient &client, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!statusIdle(client)) {
        if (std::chrono::steady_clock::now() >= deadline)
            co_return false;
        co_await QCoro::sleepFor(kStatusPollInterval);
    }
    // Nothing suspends between the last idle check and this line, so no other coroutine on the
    // thread can claim the mark in between.
    client.marks().setInFlight(kStatusSection, true);
    co_return true;
}

QCoro::Task<std::optional<User>> runStatusFlow(SessionLifecycle &lifecycle, std::shared_ptr<ApiClient> api,
                                               StatusFlowRequest request, RefreshUserOptions refresh,
                                               std::chrono::milliseconds waitLimit)
{
    // The lifecycle may be destroyed during any wait below, so it is looked at again through this
    // pointer after the claim and after the request.
    QPointer<SessionLifecycle> self(&lifecycle);
    if (!api)
        std::rethrow_exception(lifecycle.flowFailure(
            std::make_exception_ptr(std::runtime_error("the API client is not available")), true));
    if (!co_await claimUserStatus(*api, waitLimit)) {
        // Never a silent drop: the caller's busy state ends with a text that says why.
        if (!self)
            throw FlowDropped(FlowDropped::Reason::ModelGone);
        std::rethrow_exception(self->flowFailure(
            std::make_exception_ptr(MessageException(translate(QStringLiteral("request_in_progress")))), true));
    }

    std::exception_ptr failure;
    std::optional<QString> token;
    try {
        token = co_await request(*api);
    } catch (...) {
        failure = std::current_exception();
    }
    // A finished request whose lifecycle has gone must also clear the mark, or later flows would
    // wait out their limit.
    if (failure || !self) {
        api->marks().setInFlight(kStatusSection, false);
        if (!self)
            throw FlowDropped(FlowDropped::Reason::ModelGone);
        std::rethrow_exception(self->flowFailure(failure, true));
    }
    if (token)
        refresh.token = *token;
    auto refreshing = self->refresh(std::move(refresh));
    std::optional<User> installed = co_await refreshing;
    co_return installed;
}

}  // namespace mirrow::app
