/*
 * Reads coupons and store credits from the service and installs them in the user model, and sends
 * the requests that redeem a credit or change its poster texts. The endpoint functions take a
 * token and return the reply's data or throw; the refreshes take the token from the model, convert
 * the entries and hand the finished lists to it. Both refreshes set an in-flight mark around the
 * fetch and check, after the wait, that the model still exists.
 */
#include "vouchers.h"

#include <QJsonArray>
#include <QPointer>
#include <algorithm>

#include "api/api_client.h"
#include "api/endpoints/endpoint_reply.h"
#include "api/reply_body.h"
#include "api/session/user_model.h"
#include "core/report_to.h"
#include "section_refresh.h"
#include "core/values/server_values.h"
#include "core/i18n/locale_model.h"

namespace mirrow::app {
namespace {

const QString kCouponSection = QStringLiteral("user_coupons");
const QString kCreditSection = QStringLiteral("store_credits");

QString jsonText(const QJsonObject &json, const char *key)
{
    return scalarText(json.value(QLatin1String(key))).value_or(QString());
}

std::optional<QString> optionalText(const QJsonObject &json, const char *key)
{
    return scalarText(json.value(QLatin1String(key)));
}

std::optional<QDateTime> timeOf(const QJsonObject &json, const char *key)
{
    return parseServerTime(optionalText(json, key));
}

// A missing member, or one whose text isn't a number, counts as 0, so callers can't tell it apart
// from a real zero.
double numberOf(const QJsonObject &json, const char *key)
{
    bool ok = false;
    const double value = optionalText(json, key).value_or(QStringLiteral("0")).trimmed().toDouble(&ok);
    return ok ? value : 0;
}

// A missing or invalid time leaves the key out instead of writing null or an empty text.
void putTime(QJsonObject &json, const char *key, const std::optional<QDateTime> &time)
{
    if (time && time->isValid())
        json.insert(QLatin1String(key), time->toUTC().toString(Qt::ISODateWithMs));
}

// Missing and null both mean an empty list, but another type throws. In the refreshes that
// exception arrives before the model is touched, so its current lists stay as they are.
QJsonArray listMember(const QJsonObject &data, const char *key)
{
    const QJsonValue value = data.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw ReplyShapeError(std::string("the reply's ") + key + " is not a list");
    return value.toArray();
}

// The path and fields are taken by value because they must live in the coroutine's frame while the
// reply is awaited; references to a caller's temporaries could dangle.
QCoro::Task<QJsonObject> sendTokenRequest(ApiClient &client, QString path, FieldMap fields)
{
    RequestOptions options;
    options.params = std::move(fields);
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    co_return okData(reply);
}

// Without a signed-in user this is an empty token, and the request is still sent with it.
QString voucherSessionToken(const UserModel &model) { return model.user() ? model.user()->token : QString(); }

}  // namespace

Coupon couponFromJson(const QJsonObject &json)
{
    Coupon coupon;
    coupon.code = jsonText(json, "code");
    coupon.desc = decodeJsonObjectText(json.value(QLatin1String("desc")));
    coupon.discountType = jsonText(json, "discount_type");
    coupon.discountAmount = numberOf(json, "discount_amount");
    coupon.minimumOrderAmount = numberOf(json, "minimum_order_amount");
    coupon.currency = optionalText(json, "currency");
    coupon.endTime = timeOf(json, "end_time");
    coupon.usedTime = timeOf(json, "used_time");
    return coupon;
}

StoreCredit storeCreditFromJson(const QJsonObject &json)
{
    StoreCredit credit;
    credit.number = jsonText(json, "number");
    credit.planName = decodeJsonObjectText(json.value(QLatin1String("plan_name")));
    credit.state = jsonText(json, "state");
    credit.issuer = jsonText(json, "issuer");
    credit.redeemer = jsonText(json, "redeemer");
    credit.senderName = optionalText(json, "sender_name");
    credit.message = optionalText(json, "message");
    credit.time = timeOf(json, "time");
    credit.redeemTime = timeOf(json, "redeem_time");
    credit.expirationDate = timeOf(json, "expiration_date");
    return credit;
}

QJsonObject storeCreditToJson(const StoreCredit &credit)
{
    QJsonObject json{{QStringLiteral("number"), credit.number},
                     {QStringLiteral("plan_name"), credit.planName.isUndefined() ? QJsonValue() : credit.planName},
                     {QStringLiteral("state"), credit.state},
                     {QStringLiteral("issuer"), credit.issuer},
                     {QStringLiteral("redeemer"), credit.redeemer}};
    if (credit.senderName)
        json.insert(QStringLiteral("sender_name"), *credit.senderName);
    if (credit.message)
        json.insert(QStringLiteral("message"), *credit.message);
    putTime(json, "time", credit.time);
    putTime(json, "redeem_time", credit.redeemTime);
    putTime(json, "expiration_date", credit.expirationDate);
    return json;
}

QCoro::Task<QJsonObject> fetchUserCoupons(ApiClient &client, QString token)
{
    FieldMap fields{{QStringLiteral("token"), token}};
    co_return co_await sendTokenRequest(client, QStringLiteral("/api/v3/user/coupon/get"), std::move(fields));
}

QCoro::Task<QJsonObject> fetchStoreCredits(ApiClient &client, QString token)
{
    FieldMap fields{{QStringLiteral("token"), token}};
    co_return co_await sendTokenRequest(client, QStringLiteral("/api/v3/store_credit/get"), std::move(fields));
}

QCoro::Task<QJsonObject> redeemStoreCreditRequest(ApiClient &client, QString token, QString code)
{
    // Thrown inside the coroutine, so the caller gets it when awaiting the task, like a refusal
    // from the service.
    if (code.isEmpty())
        throw MessageException(translate(QStringLiteral("redemption_code_required")));
    RequestOptions options;
    options.params = FieldMap{{QStringLiteral("cardno"), code}, {QStringLiteral("token"), token}};
    // The two API generations use different paths for the same fields. The options carry no mode,
    // so sendRequest goes by the registry's mode, as this choice does.
    const QString path = client.selectApiPath(QStringLiteral("/api/v3/store_credit/redeem"),
                                              QStringLiteral("/light/dispatch/v2?cmd=card"));
    const ReplyEnvelope reply = co_await client.sendRequest(path, std::move(options));
    co_return okData(reply, [](const std::optional<QString> &reason) {
        return reasonText(reason, {{{QStringLiteral("not found"), QStringLiteral("record not found")},
                                    QStringLiteral("redemption_code_invalid")}});
    });
}

QCoro::Task<> updateStoreCreditPoster(ApiClient &client, QString token, QString cardCode, QString message,
                                      QString senderName)
{
    FieldMap fields{{QStringLiteral("token"), token},
                    {QStringLiteral("cardno"), cardCode},
                    {QStringLiteral("sender_name"), senderName},
                    {QStringLiteral("message"), message}};
    co_await sendTokenRequest(client, QStringLiteral("/api/v3/store_credit/poster/update"), std::move(fields));
}

QCoro::Task<> refreshCoupons(UserModel &model)
{
    // The fetch holds no captures: a token captured by this coroutine lambda, handed on to the section's
    // coroutine, was released twice and freed the token text the signed-in user still held.
    co_await refreshSection(model, kCouponSection, std::nullopt, true,
                            [](ApiClient &api, QPointer<UserModel> self) -> QCoro::Task<> {
                                // The token is read here, before the first wait, while the model
                                // is still there to be asked.
                                const QString token = self ? voucherSessionToken(*self) : QString();
                                const QJsonObject data = co_await fetchUserCoupons(api, token);
                                // Both lists are complete before either is installed; a malformed
                                // "used_coupons" therefore doesn't leave new unused coupons beside
                                // old used ones.
                                QList<Coupon> unused;
                                QList<Coupon> used;
                                for (const QJsonValue &entry : listMember(data, "unused_coupons"))
                                    unused.append(couponFromJson(entry.toObject()));
                                for (const QJsonValue &entry : listMember(data, "used_coupons"))
                                    used.append(couponFromJson(entry.toObject()));
                                if (self)
                                    self->setCoupons(std::move(unused), std::move(used));
                            });
}

// Follows the same steps as refreshSection, but each way out also has to report onDone, directly
// or through the error handling.
QCoro::Task<> refreshStoreCredits(UserModel &model, RefreshStoreCreditsOptions options)
{
    std::shared_ptr<ApiClient> api = model.services().api;
    NeedsRefreshOptions ask;
    ask.useServerMark = false;
    ask.maxAge = options.maxAge;
    if (!api || !api->needsRefresh(kCreditSection, ask)) {
        // The cards the model holds are fresh enough: the caller still hears that the refresh ended.
        reportTo(options.onDone);
        co_return;
    }
    QPointer<UserModel> self(&model);
    api->marks().setInFlight(kCreditSection, true);
    std::exception_ptr failure;
    try {
        const QJsonObject data = co_await fetchStoreCredits(*api, voucherSessionToken(model));
        QList<StoreCredit> credits;
        for (const QJsonValue &entry : listMember(data, "credits"))
            credits.append(storeCreditFromJson(entry.toObject()));
        // Credits in state "enable" move to the front and the service's order is kept within both
        // groups: A used, B enable, C used, D enable becomes B, D, A, C.
        std::stable_sort(credits.begin(), credits.end(), [](const StoreCredit &a, const StoreCredit &b) {
            return a.state == QLatin1String("enable") && b.state != QLatin1String("enable");
        });
        // The section counts as fetched once the credits are installed. A failed fetch, or a model
        // that is gone, leaves the mark alone, so a later refresh isn't held back by data nobody
        // received.
        if (self) {
            self->setStoreCredits(std::move(credits));
            api->markFetched(kCreditSection);
        }
    } catch (...) {
        // Keeping the exception lets success and failure share the clearing of the in-flight mark,
        // which happens before error handling starts.
        failure = std::current_exception();
    }
    api->marks().setInFlight(kCreditSection, false);
    if (!self) {
        reportTo(options.onDone);
        co_return;
    }
    if (failure) {
        UserModelErrorOptions handling;
        // The error path takes over the callback. Reporting it here as well would tell the caller
        // twice.
        handling.onDone = options.onDone;
        self->handleUserModelError(failure, std::move(handling));
        co_return;
    }
    reportTo(options.onDone);
    self->notifyListeners();
}

}  // namespace mirrow::app
