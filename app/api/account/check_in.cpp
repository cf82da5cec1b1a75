/*
 * Sends the check-in request, either to check in or only to read the counters, and feeds the
 * answer into the session. A real check-in reports failures to its caller through the model's
 * error path, then refreshes the user; a status query logs its failures and drops them. Both flows
 * hold the model weakly across the wait, because it can disappear before the reply arrives. The
 * refetch time is kept once for the whole process, not per session.
 */
#include "check_in.h"

#include <QPointer>
#include <cmath>

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/hosts/host_registry.h"
#include "api/session/user_model.h"
#include "api/session/flow_failure.h"
#include "api/session/session_lifecycle.h"
#include "core/values/server_values.h"
#include "core/logs/caught.h"

namespace mirrow::app {
namespace {

const QString kStatusSection = QStringLiteral("checkin_stat");
// Status queries closer together than this share the last answer.
constexpr auto kStatusMinInterval = std::chrono::seconds(1);

// Accepts only JSON numbers without a fraction: 3.0 gives 3, while 2.5 and the text "3" give none.
std::optional<int> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The magnitude limit comes before the cast because converting a double that does not fit an
    // int is undefined behaviour.
    if (std::trunc(number) != number || std::abs(number) > 1e9)
        return std::nullopt;
    return static_cast<int>(number);
}

// Built outside co_await expressions: GCC 12 destroys a conditional's temporary there twice.
QString sessionToken(const UserModel &model) { return model.user() ? model.user()->token : QString(); }

}  // namespace

std::optional<QDateTime> &nextCheckInRefetchTime()
{
    static std::optional<QDateTime> time;
    return time;
}

QCoro::Task<QJsonObject> requestCheckIn(ApiClient &client, QString token, bool statusQuery)
{
    RequestOptions options;
    options.params = FieldMap{{QStringLiteral("token"), token}, {QStringLiteral("skip_checkin"), statusQuery}};
    const QString path =
        client.selectApiPath(QStringLiteral("/api/v3/user/checkin"), QStringLiteral("/light/dispatch/v2?cmd=checkin"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    if (reply.isError())
        raiseApiError(reply);
    QJsonObject data = dataMap(reply);
    // A status query returns its data even when the status is not "ok"; for a real check-in the
    // same data becomes the exception.
    if (data.value(QLatin1String("status")).toString() == QLatin1String("ok") || statusQuery)
        co_return data;
    throw initApiException(data);
}

QCoro::Task<QJsonObject> checkIn(UserModel &model)
{
    QPointer<UserModel> self(&model);
    // This copy keeps the client alive during the wait, since the request only holds a reference
    // to it.
    std::shared_ptr<ApiClient> api = model.services().api;
    std::exception_ptr failure;
    QJsonObject data;
    try {
        if (!api)
            throw std::runtime_error("the API client is not available");
        const QString token = sessionToken(model);
        data = co_await requestCheckIn(*api, token, false);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before the failure is handled, because the error path belongs to the model. Without
    // a model even a successful check-in ends as FlowDropped.
    if (!self)
        throw FlowDropped(FlowDropped::Reason::ModelGone);
    if (failure)
        std::rethrow_exception(self->lifecycle().flowFailure(failure, true));
    // The check-in counted: the refreshed status brings the new plan time; its failure is not the check-in's.
    co_await self->refreshUser();
    co_return data;
}

QCoro::Task<> refreshCheckInStatus(UserModel &model)
{
    std::shared_ptr<ApiClient> api = model.services().api;
    if (!api || !HostRegistry::instance().hostConfirmed() || !model.isSignedIn())
        co_return;
    NeedsRefreshOptions ask;
    ask.useServerMark = false;
    ask.maxAge = kStatusMinInterval;
    if (!api->needsRefresh(kStatusSection, ask))
        co_return;
    QPointer<UserModel> self(&model);
    // Set before the first wait and cleared on both ways out; a mark left behind would keep
    // claiming that a query is running.
    api->marks().setInFlight(kStatusSection, true);
    try {
        const QString token = sessionToken(model);
        const QJsonObject data = co_await requestCheckIn(*api, token, true);
        api->markFetched(kStatusSection);
        api->marks().setInFlight(kStatusSection, false);
        if (self) {
            applyCheckInStatus(*self, data);
            self->notifyListeners();
        }
    } catch (...) {
        // A failed status query changes nothing; the next call asks again.
        logCaught(QStringLiteral("Refreshing the check-in status"));
        api->marks().setInFlight(kStatusSection, false);
    }
}

void applyCheckInStatus(UserModel &model, const std::optional<QJsonObject> &data)
{
    const QJsonObject fields = data.value_or(QJsonObject());
    const std::optional<int> device = integerOf(fields.value(QLatin1String("current_device_checkin_count")));
    const std::optional<int> account = integerOf(fields.value(QLatin1String("current_user_checkin_count")));
    const std::optional<int> limit = integerOf(fields.value(QLatin1String("total_checkin_limit")));
    // The higher counter wins: device 1, account 2 and limit 3 store 2 of 3. If one value is
    // missing, the old counts stay.
    if (device && account && limit)
        model.setCheckInCounts(std::max(*device, *account), *limit);

    const QJsonValue refetch = fields.value(QLatin1String("status_refetch_time"));
    if (!refetch.isString())
        return;
    // An unreadable time, or one in year 1 or earlier, leaves the previous refetch time in place.
    const std::optional<QDateTime> time = parseServerTime(refetch.toString());
    if (time && time->isValid() && time->date().year() > 1)
        nextCheckInRefetchTime() = time;
}

}  // namespace mirrow::app
