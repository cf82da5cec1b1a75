// The guest session: a session bound to this device without an account.
#include <cmath>

#include "account_endpoints.h"
#include "account_fields.h"
#include "api/api_client.h"
#include "api/session/session_dependencies.h"
#include "core/values/server_values.h"
#include "core/identity/app_identity.h"
#include "core/identity/device_context.h"
#include "endpoint_reply.h"

namespace mirrow::app {
namespace {

// Reading stops at the first member that is not the map it should be; what was read stays.
struct StopReading {};

QJsonObject mapAt(const QJsonObject &parent, const char *key)
{
    const QJsonValue value = parent.value(QLatin1String(key));
    if (!value.isObject())
        throw StopReading{};
    return value.toObject();
}

std::optional<QString> textAt(const QJsonObject &map, const char *key)
{
    return scalarText(map.value(QLatin1String(key)));
}

}  // namespace

User sessionFromGuest(const QJsonObject &data)
{
    User user;
    user.data = data;
    try {
        const QJsonObject guest = mapAt(data, "guest");
        const QJsonObject token = mapAt(guest, "token");
        user.token = textAt(token, "token").value_or(QString());
        user.app = textAt(token, "app");
        user.uid = textAt(token, "uid");
        const QJsonObject access = mapAt(guest, "access");
        user.oid = textAt(access, "oid");
        user.type = textAt(access, "type").value_or(QStringLiteral("free"));
        user.endTime = parseServerTime(textAt(access, "end"));
        bool readable = false;
        const double flow = textAt(access, "flow").value_or(QString()).trimmed().toDouble(&readable);
        // An unreadable allowance is none left, never unlimited.
        user.flow = readable && std::isfinite(flow) ? flow : 0.0;
        user.init = parseServerTime(textAt(token, "created"));
        if (const std::optional<QString> roles = textAt(token, "roles"))
            user.roles = rolesFromText(*roles);
    } catch (const StopReading &) {
    }
    return user;
}

QCoro::Task<User> fetchGuestSession(ApiClient &client, AccountTunnelFacts &tunnel)
{
    TunnelProof proof = tunnel.tunnelProof();
    if (proof.securityVersion.isEmpty() || proof.sign.isEmpty()) {
        // Bounded by the controller: the request goes out after at most 5 s with whatever is known then.
        co_await tunnel.loadTunnelProof();
        proof = tunnel.tunnelProof();
    }

    // The same device texts, lower-cased the same way, as the tunnel's "init" call got at start.
    const DeviceContext &device = DeviceContext::current();
    FieldMap fields{{QStringLiteral("security_version"), proof.securityVersion},
                    {QStringLiteral("device_name"), device.deviceName.toLower()},
                    {QStringLiteral("device_brand"), device.deviceBrand.toLower()},
                    {QStringLiteral("device_model"), device.deviceModel.toLower()},
                    {QStringLiteral("device_os_version"), AppIdentity::osVersion().toLower()},
                    {QStringLiteral("sign"), proof.sign}};
    RequestOptions options = accountRequest(std::move(fields), true);
    options.sign = false;
    const ReplyEnvelope reply = co_await client.sendRequest(QStringLiteral("/api/v3/guest/get"), std::move(options));
    User guest = sessionFromGuest(okData(reply));
    // A session without a token cannot be used nor stored; installing one would leave a guest who is
    // signed out at once.
    if (guest.token.isEmpty())
        throw ReplyShapeError("the guest reply carries no session token");
    co_return guest;
}

}  // namespace mirrow::app
