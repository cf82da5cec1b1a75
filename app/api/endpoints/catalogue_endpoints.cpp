/*
 * Requests the node, region, plan, payment and coupon data of the service and turns its refusals
 * into texts for the user. A call gathers its fields in a FieldMap, takes a fixed path or lets the
 * client select one, awaits the reply and has the envelope checked and unpacked, mostly by okData,
 * which the payment and coupon calls also give a function that words the refusal. Node and region
 * requests can fall back on a stored copy, but only while HostRegistry has not confirmed a host.
 * The remote configuration and the locale also influence what is sent.
 */
#include "catalogue_endpoints.h"

#include <QJsonValue>

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/hosts/host_registry.h"
#include "core/config/remote_config.h"
#include "core/values/server_values.h"
#include "core/i18n/locale_model.h"
#include "core/secure/secure_store.h"
#include "core/service_locator.h"
#include "endpoint_reply.h"

namespace mirrow::app {
namespace {

// Must stay above kGatewayRow, which copies it: namespace-scope objects of one source file are
// initialized in the order of their definitions.
const QString kPaymentGatewayError = QStringLiteral("payment_gateway_error");

// The reasons a payment gateway gives for its own faults, and the one for too many payments: the pay
// requests of every API generation map these.
const ReasonRow kGatewayRow{{QStringLiteral("not found payment"), QStringLiteral("invalid bill"),
                             QStringLiteral("invalid input"), QStringLiteral("not connect redis")},
                            kPaymentGatewayError};
const ReasonRow kTooManyPaymentsRow{{QStringLiteral("too many payments")}, QStringLiteral("payment_exceed_limit_msg")};

std::optional<QString> paymentRefusalText(const std::optional<QString> &reason)
{
    // The last argument is the text key for a reason that no row lists, so an unknown refusal
    // shows the "error_500" text instead of the service's own words. gatewayRefusalText passes no
    // such key.
    return reasonText(reason,
                      {kGatewayRow,
                       {{QStringLiteral("invalid amount")}, QStringLiteral("payment_invalid_amount")},
                       {{QStringLiteral("system busy")}, QStringLiteral("payment_gateway_busy")},
                       {{QStringLiteral("not found pid")}, QStringLiteral("plan_not_found")},
                       {{QStringLiteral("not found coupon")}, QStringLiteral("coupon_not_found")},
                       {{QStringLiteral("found duplicate coupon")}, QStringLiteral("duplicate_coupon")},
                       {{QStringLiteral("invalid coupon")}, QStringLiteral("invalid_coupon_code")},
                       kTooManyPaymentsRow},
                      QStringLiteral("error_500"));
}

// The legacy pay request and the receipt check keep reasons they do not know as the service sent them.
std::optional<QString> gatewayRefusalText(const std::optional<QString> &reason)
{
    return reasonText(reason, {kGatewayRow, kTooManyPaymentsRow});
}

// An absent value becomes an invalid QVariant, so the key stays in the field map with a null value
// instead of being left out.
QVariant orNull(const std::optional<QString> &value) { return value ? QVariant(*value) : QVariant(); }

// The fallback stands in for a missing or null entry only. A present but empty string is returned
// as it is, and a number is turned into its text, 2 into "2".
QString textOf(const QVariant &value, const QString &fallback)
{
    if (!value.isValid() || value.isNull())
        return fallback;
    return value.toString();
}

// The payload's entries after the wrapper's own fields; the payload wins.
FieldMap withPayload(FieldMap fields, const FieldMap &payload)
{
    // Inserting the payload last means that a "token" or "method" inside it replaces the one the
    // caller passed as an argument.
    for (const auto &[key, value] : payload)
        fields.insert(key, value);
    return fields;
}

// A remote switch is on for "ALL" or the chosen country among its "|"-separated entries, else by its flag.
bool switchOn(const QString &key, const QString &chosenCountry)
{
    const std::optional<QString> value = RemoteConfig::instance().value(key);
    if (!value)
        return false;
    // Both sides are upper-cased, so "us|de" is on for "US" and "us". For "FR" no entry matches
    // and the whole text "us|de" goes to parseFlag. Entries are not trimmed, so spaces around "|"
    // would prevent a match.
    const QStringList entries = value->toUpper().split(QLatin1Char('|'));
    if (entries.contains(QStringLiteral("ALL")) || entries.contains(chosenCountry.toUpper()))
        return true;
    return parseFlag(*value);
}

// Answers the chosen country unless the detected one is known and different, the user is not an
// admin, and both switches are on for the chosen country. With "DE" chosen, "FR" detected and both
// switches at "ALL" the result is "FR"; a user type ending in "-admin" keeps "DE". A missing user
// type counts as not admin.
QString nodeCountry(const std::optional<QString> &userType)
{
    const LocaleModel &locale = LocaleModel::instance();
    const QString chosen = locale.chosenCountry();
    const QString detected = locale.detectedCountry();
    const bool admin = userType && userType->endsWith(QLatin1String("-admin"));
    if (!detected.isEmpty() && detected != chosen && !admin && switchOn(QStringLiteral("country_setting_hidden"), chosen) &&
        switchOn(QStringLiteral("country_icon_hidden"), chosen))
        return detected;
    return chosen;
}

// Mode "1" sends the nodes in groups, which are flattened into one list: {"a": [n1], "b": [n2,
// n3]} gives n1, n2, n3. The other modes send a flat "node_list". A missing or misshapen field
// gives an empty list, not an error.
QJsonArray nodesOf(const QJsonObject &data)
{
    if (HostRegistry::instance().apiMode() != QLatin1String("1"))
        return data.value(QLatin1String("node_list")).toArray();
    QJsonArray nodes;
    const QJsonObject groups = data.value(QLatin1String("node")).toObject();
    // The groups come in the order the reply map holds them (by key).
    for (auto it = groups.begin(); it != groups.end(); ++it)
        if (it->isArray())
            for (const QJsonValue &node : it->toArray())
                nodes.append(node);
    return nodes;
}

std::optional<QString> couponRefusalText(const std::optional<QString> &reason, const QJsonObject &data,
                                         const QString &currency, const PriceFormatter &formatAmount)
{
    // A missing reason compares unequal here and goes on to reasonText below.
    if (reason == QLatin1String("below minimum order amount")) {
        // Only the first rejected coupon is looked at. A missing step yields an undefined value or
        // an empty object, so the chain needs no checks in between and ends in a value that is not
        // a number. The currency must be spelled as the reply's key is.
        const QJsonValue amount = data.value(QLatin1String("invalid_coupons"))
                                      .toArray()
                                      .at(0)
                                      .toObject()
                                      .value(QLatin1String("minimum_order_amount"))
                                      .toObject()
                                      .value(currency);
        // The colon belongs to the inserted part, so the message has no dangling ": " when the
        // amount is unknown.
        const QString shown = amount.isDouble() ? QStringLiteral(": ") + formatAmount(amount.toDouble(), currency) : QString();
        return translate(QStringLiteral("minimum_amount_required_coupon"), std::nullopt, {{QStringLiteral("amount"), shown}});
    }
    return reasonText(reason,
                      {{{QStringLiteral("inactive coupon")}, QStringLiteral("inactive_coupon")},
                       {{QStringLiteral("not yet valid coupon")}, QStringLiteral("not_yet_valid_coupon")},
                       {{QStringLiteral("coupon usage limit reached")}, QStringLiteral("usage_limit_reached_coupon")},
                       {{QStringLiteral("user usage limit reached")}, QStringLiteral("usage_limit_reached_user")},
                       {{QStringLiteral("not first time buyer")}, QStringLiteral("not_first_time_buyer_coupon")},
                       {{QStringLiteral("not paid user")}, QStringLiteral("not_paid_user_coupon")},
                       {{QStringLiteral("not found pid")}, QStringLiteral("plan_not_found")}},
                      QStringLiteral("invalid_coupon"));
}

// With no mode given, the choice of request method is left to the sending side; the calls below
// that need a POST pass "post".
RequestOptions optionsWith(FieldMap fields, std::optional<QString> mode = std::nullopt)
{
    RequestOptions options;
    options.params = std::move(fields);
    options.mode = std::move(mode);
    return options;
}

// A map reply read without a status check; before a host is confirmed a failure answers the stored copy.
QCoro::Task<QJsonObject> mapWithStoredFallback(ApiClient &client, QString path, RequestOptions options, QString storedKey,
                                               std::optional<QString> storedEntry)
{
    const ReplyEnvelope reply = co_await client.sendRequest(std::move(path), std::move(options));
    if (!reply.isError())
        co_return dataMap(reply);
    // Once a host is confirmed, a failure is reported rather than hidden behind an old copy.
    if (HostRegistry::instance().hostConfirmed())
        raiseApiError(reply);
    // With nothing stored, the null value becomes an empty object below, so before confirmation
    // the caller gets an empty map where fetchNodes would raise the error.
    const std::optional<QJsonValue> stored = co_await storedFallbackJson(storedKey);
    QJsonValue copy = stored.value_or(QJsonValue());
    // A stored copy may hold several maps under their own keys: with {"en": {...}, "de": {...}}
    // and the entry "de", only the second map is used. An entry that is not there gives an empty
    // map.
    if (storedEntry)
        copy = copy.toObject().value(*storedEntry);
    co_return copy.isObject() ? copy.toObject() : QJsonObject();
}

}  // namespace

// Asks for the nodes of the country nodeCountry decides on. The parameters are taken by value
// because the coroutine still needs them after it has been suspended; the client is a reference
// and must outlive the task.
QCoro::Task<QJsonArray> fetchNodes(ApiClient &client, std::optional<std::chrono::milliseconds> timeout,
                                   std::optional<QString> token, std::optional<QString> userType)
{
    FieldMap fields{{QStringLiteral("token"), orNull(token)},
                    {QStringLiteral("utype"), orNull(userType)},
                    {QStringLiteral("node_type"), QStringLiteral("dnode")},
                    {QStringLiteral("country_code"), nodeCountry(userType)}};
    RequestOptions options = optionsWith(std::move(fields));
    if (timeout)
        options.timeout = *timeout;
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/node/get"), QStringLiteral("/light/dispatch/v2?cmd=nodev2"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    if (reply.isError()) {
        if (!HostRegistry::instance().hostConfirmed()) {
            const QString storedKey = QStringLiteral("nodes");
            const std::optional<QJsonValue> stored = co_await storedFallbackJson(storedKey);
            // The stored copy is returned without passing through nodesOf, so it has to be the
            // flat list already, whatever the API mode. A stored empty array counts as an answer;
            // anything that is not an array leads to the error below.
            if (stored && stored->isArray())
                co_return stored->toArray();
        }
        raiseApiError(reply);
    }
    // okData comes first so that a refused request is reported as such and not read as an empty
    // node list.
    co_return nodesOf(okData(reply));
}

QCoro::Task<QJsonObject> fetchRegions(ApiClient &client, QString language, std::optional<std::chrono::milliseconds> timeout)
{
    RequestOptions options;
    options.language = language;
    if (timeout)
        options.timeout = *timeout;
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/node/region"), QStringLiteral("/api/all/node_region"));
    const QString storedKey = QStringLiteral("remoteRegions");
    // The language serves twice: in the options it sets the language of the request, and here it
    // names the entry to take from the stored copy.
    co_return co_await mapWithStoredFallback(client, path, std::move(options), storedKey, language);
}

QCoro::Task<QJsonObject> fetchRegionMiscellaneous(ApiClient &client)
{
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/node/region/miscellaneous"),
                                              QStringLiteral("/api/all/node_region/miscellaneous"));
    const QString storedKey = QStringLiteral("regionData");
    // No entry is named, so the stored object is used as a whole.
    co_return co_await mapWithStoredFallback(client, path, RequestOptions(), storedKey, std::nullopt);
}

QCoro::Task<QJsonObject> lookupIsp(ApiClient &client, QString ip)
{
    const QString path = QStringLiteral("/api/v3/isp/lookup");
    RequestOptions options = optionsWith(FieldMap{{QStringLiteral("ip"), ip}});
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    co_return okData(reply);
}

QCoro::Task<QJsonObject> fetchPlans(ApiClient &client, QString kind, std::optional<QString> token)
{
    // The kind of plan travels in the field "method", the same field name the payment calls use
    // for the way of paying.
    FieldMap fields{{QStringLiteral("method"), kind}, {QStringLiteral("token"), orNull(token)}};
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/plan/get"), QStringLiteral("/light/dispatch/v2?cmd=price"));
    RequestOptions options = optionsWith(std::move(fields));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    co_return okData(reply);
}

QCoro::Task<QJsonObject> createPayment(ApiClient &client, std::optional<QString> token, QString method, FieldMap payload)
{
    FieldMap fields = withPayload({{QStringLiteral("token"), orNull(token)}, {QStringLiteral("method"), method}}, payload);
    const QString path = QStringLiteral("/api/v3/pay");
    RequestOptions options = optionsWith(std::move(fields), QStringLiteral("post"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    // The wording function applies to a refusal inside a readable reply, turning "not found
    // coupon", for example, into the "coupon_not_found" text.
    co_return okData(reply, paymentRefusalText);
}

QCoro::Task<QJsonObject> requestLegacyPayment(ApiClient &client, std::optional<QString> token, QString method,
                                              FieldMap payload)
{
    // The test reads the version from RemoteConfig, not the mode from HostRegistry that nodesOf
    // uses. Under any version but "1" createPayment does the whole job, so moving the arguments
    // away is fine: nothing after this line runs.
    if (RemoteConfig::instance().apiVersion() != QLatin1String("1"))
        co_return co_await createPayment(client, std::move(token), std::move(method), std::move(payload));
    QStringList coupons;
    // The legacy request takes the coupons as one text, so the list "A", "B" is sent as "A,B". A
    // payload without coupons gives an empty text.
    for (const QVariant &coupon : payload.value(QStringLiteral("coupons")).toList())
        coupons.append(coupon.toString());
    // Unlike withPayload, this picks single entries by name, so any other payload entry is
    // dropped. A new legacy field has to be added here to be sent. Without a "link" the text "0"
    // goes out.
    FieldMap fields{{QStringLiteral("pid"), textOf(payload.value(QStringLiteral("pid")), QString())},
                    {QStringLiteral("currency"), textOf(payload.value(QStringLiteral("currency")), QString())},
                    {QStringLiteral("method"), method},
                    {QStringLiteral("link"), textOf(payload.value(QStringLiteral("link")), QStringLiteral("0"))},
                    {QStringLiteral("token"), orNull(token)},
                    {QStringLiteral("coupons"), coupons.join(QLatin1Char(','))}};
    // The order being upgraded is named only when the payload has that key; a null value under it
    // is sent as an empty text.
    if (payload.contains(QStringLiteral("upgrading_from_oid")))
        fields.insert(QStringLiteral("upgrading_from_oid"), textOf(payload.value(QStringLiteral("upgrading_from_oid")), QString()));
    const QString path = QStringLiteral("/light/spy/pay/v2");
    RequestOptions options = optionsWith(std::move(fields));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    co_return okData(reply, gatewayRefusalText);
}

QCoro::Task<QJsonObject> verifyInAppPurchase(ApiClient &client, std::optional<QString> token, QString method,
                                             FieldMap payload)
{
    FieldMap fields = withPayload({{QStringLiteral("token"), orNull(token)}, {QStringLiteral("method"), method}}, payload);
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/pay/iap"), QStringLiteral("/api/app/pay"));
    RequestOptions options = optionsWith(std::move(fields), QStringLiteral("post"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    if (reply.isError()) {
        QJsonObject error = reply.error();
        const QJsonValue message = error.value(QLatin1String("message"));
        // Only reasons listed in the two rows are reworded, so gatewayRefusalText has a text to
        // give when its result is dereferenced. Other messages stay as the service sent them.
        if (message.isString() && (kGatewayRow.reasons.contains(message.toString()) ||
                                   kTooManyPaymentsRow.reasons.contains(message.toString())))
            error.insert(QStringLiteral("message"), *gatewayRefusalText(message.toString()));
        // The exception is built from the altered copy of the error, so it carries the translated
        // message along with the envelope's other fields.
        throw initApiException(error);
    }
    // A receipt the service does not accept is not a purchase.
    co_return okData(reply, gatewayRefusalText);
}

QCoro::Task<QJsonObject> fetchUpgradeDiscount(ApiClient &client, QString upgradedOrderId, int deviceCount,
                                              std::optional<QString> planId, std::optional<QString> token)
{
    FieldMap fields{{QStringLiteral("upgrading_from_oid"), upgradedOrderId}, {QStringLiteral("token"), orNull(token)}};
    // The plan and the device count are optional: a missing plan or a count of 0 or less leaves
    // the field out, whereas a missing token is kept as a null entry.
    if (planId)
        fields.insert(QStringLiteral("pid"), *planId);
    if (deviceCount > 0)
        fields.insert(QStringLiteral("link"), QString::number(deviceCount));
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/pay/discount"), QStringLiteral("/api/app/upgrade/discount"));
    RequestOptions options = optionsWith(std::move(fields));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    co_return okData(reply);
}

// The formatter is held by value because it is called only after the reply has arrived, when a
// caller's temporary could be gone.
QCoro::Task<QJsonObject> validateCoupons(ApiClient &client, std::optional<QString> token, FieldMap payload,
                                         PriceFormatter formatAmount)
{
    // The "rmb" default serves only to find and format the minimum amount; it is not added to the
    // request.
    const QString currency = textOf(payload.value(QStringLiteral("currency")), QStringLiteral("rmb"));
    FieldMap fields = withPayload({{QStringLiteral("token"), orNull(token)}}, payload);
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/coupons/validate"), QStringLiteral("/api/v2/coupons/validate"));
    RequestOptions options = optionsWith(std::move(fields), QStringLiteral("post"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    if (reply.isError())
        raiseApiError(reply);
    // The data is read before okData because a refusal carries its details there: the minimum
    // order amount is needed to word the message. The lambda may capture by reference, since it is
    // used within this call while the locals are still alive.
    const QJsonObject data = dataMap(reply);
    co_return okData(reply, [&](const std::optional<QString> &reason) { return couponRefusalText(reason, data, currency, formatAmount); });
}

QCoro::Task<bool> cancelUpgrade(ApiClient &client, QString upgradedOrderId, std::optional<QString> token)
{
    FieldMap fields{{QStringLiteral("upgrading_from_oid"), upgradedOrderId}, {QStringLiteral("token"), orNull(token)}};
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/pay/cancel"), QStringLiteral("/api/app/upgrade/cancel"));
    RequestOptions options = optionsWith(std::move(fields));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    // Called for its check alone: a refusal raises here and the reply's data is discarded. The
    // function therefore returns true or raises, and never returns false.
    okData(reply);
    co_return true;
}

}  // namespace mirrow::app
