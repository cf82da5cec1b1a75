/*
 * Posts the caller's fields plus device details to whichever of two report paths the client
 * selects, then unwraps the reply's data.
 */
#include "host_report.h"

#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"
#include "core/identity/app_identity.h"
#include "core/identity/device_context.h"

namespace mirrow::app {

// `client` is held by reference across the await, so it must outlive the task; `fields` is the
// coroutine's own copy.
QCoro::Task<QJsonObject> reportHosts(ApiClient &client, FieldMap fields)
{
    fields.insert(QStringLiteral("device_model"), DeviceContext::current().deviceModel);
    fields.insert(QStringLiteral("device_os_version"), AppIdentity::osVersion());
    RequestOptions options;
    options.params = std::move(fields);
    options.mode = QStringLiteral("post");
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/hub/report"), QStringLiteral("/api/v2/domain/report"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    co_return okData(reply);
}

}  // namespace mirrow::app
