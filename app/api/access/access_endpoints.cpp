/*
 * Asks the service for the accesses of a user or of one order, letting the client choose between
 * two paths for each request and handing back the data map that okData takes from the reply.
 */
#include "access_endpoints.h"

#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"

namespace mirrow::app {

QCoro::Task<QJsonObject> fetchUserAccesses(ApiClient &client, QString token,
                                           std::optional<std::chrono::milliseconds> timeout)
{
    RequestOptions options;
    options.params = FieldMap{{QStringLiteral("token"), token}};
    // Without a timeout from the caller, the default of RequestOptions stays in force.
    if (timeout)
        options.timeout = *timeout;
    const QString path =
        client.selectApiPath(QStringLiteral("/api/v3/user/access/get"), QStringLiteral("/light/dispatch/v2?cmd=accesses"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    co_return okData(reply);
}

QCoro::Task<QJsonObject> fetchAccessRequest(ApiClient &client, QString orderId, bool includeUpgrade, QString token)
{
    FieldMap fields{{QStringLiteral("oid"), orderId}, {QStringLiteral("token"), token}};
    // The field is left out when no upgrade is wanted; it is not sent as "false".
    if (includeUpgrade)
        fields.insert(QStringLiteral("include_upgrade_access"), QStringLiteral("true"));
    RequestOptions options;
    options.params = fields;
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/access/get"), QStringLiteral("/api/app/access"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    co_return okData(reply);
}

}  // namespace mirrow::app
