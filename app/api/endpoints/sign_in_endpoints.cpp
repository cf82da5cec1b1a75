// The sign-in request and the device-limit check before it.
#include <QJsonArray>

#include "account_endpoints.h"
#include "account_fields.h"
#include "api/api_client.h"
#include "api/auth/account_rejections.h"
#include "api/auth/credential_rules.h"
#include "endpoint_reply.h"

namespace mirrow::app {
namespace {

// The reason that sets the device limit apart from other refusals: queryDeviceLimit answers it
// with the device list, requestSignIn raises DeviceLimitReached for it.
const QString kDeviceLimitReason = QStringLiteral("invalid link");

// The keys for wrong credentials, in the order they are offered: the user account's, the kind's
// own, then the generic one.
QStringList credentialKeys(const QString &kind)
{
    return {QStringLiteral("user_account_login_credential_invalid"), kindKey(kind, QStringLiteral("_login_credential_invalid")),
            QStringLiteral("login_credential_invalid")};
}

// Maps a refusal for both requests, so the limit check and the sign-in word the same reason alike.
// The inactive and suspicious rows append the credential keys to their own: "not active user"
// offers 3 + 3 = 6 keys, the most specific first.
std::optional<QString> signInRefusalText(const std::optional<QString> &reason, const QString &kind)
{
    const QStringList credential = credentialKeys(kind);
    return accountRefusalText(
        reason, {{notFoundReasons() + QStringList{QStringLiteral("invalid user or password")}, credential},
                 {{QStringLiteral("not active user")},
                  QStringList{QStringLiteral("login_account_inactive"), kindKey(kind, QStringLiteral("_inactive")),
                              QStringLiteral("account_inactive")} +
                      credential},
                 {{QStringLiteral("suspicious activity")},
                  QStringList{QStringLiteral("login_account_suspicious_activity"),
                              kindKey(kind, QStringLiteral("_suspicious_activity")),
                              QStringLiteral("account_suspicious_activity")} +
                      credential},
                 {{kDeviceLimitReason}, {QStringLiteral("device_limit_reached")}}});
}

// The front part both requests share: the classified name, and the required-fields refusal.
AccountName checkedAccount(const QString &typed, const QString &password)
{
    // Classification comes first because the emptiness test applies to the classified name, not
    // the typed text, and because the refusal needs the kind for one of its keys.
    AccountName account = classifyAccountName(typed);
    if (account.name.isEmpty() || password.isEmpty())
        refuseWithFirst({QStringLiteral("user_account_login_required_fields"), QStringLiteral("username_login_required_fields"),
                         QStringLiteral("email_or_phone_login_required_fields"),
                         kindKey(account.kind, QStringLiteral("_login_required_fields")),
                         QStringLiteral("login_required_fields")});
    return account;
}

// A value that is not an array reads as an empty one, so a reply without the member gives an empty
// list. Entries that are not maps are skipped, so the result can be shorter than the array.
QList<QJsonObject> deviceRecords(const QJsonValue &value)
{
    QList<QJsonObject> records;
    for (const QJsonValue &item : value.toArray())
        if (item.isObject())
            records.append(item.toObject());
    return records;
}

}  // namespace

// Has three outcomes: an empty list when the service answers "ok", a filled list when the device
// limit is reached, and an exception for the rest. Callers may therefore read an empty list as no
// limit in the way.
QCoro::Task<QList<QJsonObject>> queryDeviceLimit(ApiClient &client, QString name, QString password)
{
    const AccountName account = checkedAccount(name, password);
    if (hasForbiddenCharacters(account.name) || hasForbiddenCharacters(password))
        refuseWith(QStringLiteral("invalid_character"));

    FieldMap fields{{QStringLiteral("name"), account.name},
                    {QStringLiteral("password"), password},
                    {QStringLiteral("type"), account.kind}};
    addTypedName(fields, account);
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/user/check-device-limit"),
                                              QStringLiteral("/light/dispatch/v2?cmd=catuser"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, accountRequest(std::move(fields)));
    // okData does not fit here, as it raises for every refusal, while the device-limit refusal
    // carries the list this request is made for.
    if (reply.isError())
        raiseApiError(reply);
    const QJsonObject data = dataMap(reply);
    if (data.value(QLatin1String("status")).toString() == QLatin1String("ok"))
        co_return QList<QJsonObject>();
    const std::optional<QString> reason = replyReason(data);
    if (reason == kDeviceLimitReason) {
        // The limit is reached: the devices the user may pick one from to replace.
        QList<QJsonObject> devices = deviceRecords(data.value(QLatin1String("tokens")));
        // A limit without any readable device goes on to the throw below with the device-limit
        // text. Returning the empty list instead would tell the caller that a place is free.
        if (!devices.isEmpty())
            co_return devices;
    }
    throw MessageException(signInRefusalText(reason, account.kind));
}

// Signs in and builds the session from the reply. Sign-up and password change also end here, so an
// exception added or changed in this method reaches those flows as well.
QCoro::Task<User> requestSignIn(ApiClient &client, QString name, QString password, std::optional<QString> tid)
{
    const AccountName account = checkedAccount(name, password);
    FieldMap fields{{QStringLiteral("name"), account.name}, {QStringLiteral("password"), password}};
    // An empty `tid` is left out just like an absent one.
    if (tid && !tid->isEmpty())
        fields.insert(QStringLiteral("tid"), *tid);
    addDeviceFields(fields);
    fields.insert(QStringLiteral("type"), account.kind);
    addTypedName(fields, account);
    const QString path =
        client.selectApiPath(QStringLiteral("/api/v3/user/signin"), QStringLiteral("/light/dispatch/v2?cmd=signin"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, accountRequest(std::move(fields)));
    const QString kind = account.kind;
    // The limit is looked for before okData runs, which would turn it into a plain
    // MessageException; requestPasswordChange depends on catching DeviceLimitReached. Error
    // envelopes skip this block, so okData still raises their ApiException.
    if (!reply.isError()) {
        const QJsonObject refusal = dataMap(reply);
        if (refusal.value(QLatin1String("status")).toString() != QLatin1String("ok") &&
            replyReason(refusal) == kDeviceLimitReason)
            throw DeviceLimitReached(signInRefusalText(kDeviceLimitReason, kind));
    }
    const QJsonObject data =
        okData(reply, [&kind](const std::optional<QString> &reason) { return signInRefusalText(reason, kind); });
    co_return userFromStatusReply(data);
}

}  // namespace mirrow::app
